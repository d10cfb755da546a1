// The system nginx (/usr/sbin/nginx) serving a folder on 127.0.0.1 over HTTP
// or HTTPS, started and stopped by a test on free ports. The Windows build
// runs the same Linux nginx on the Linux side of wine.
#pragma once

#include <memory>
#include <string>

#include "support/TempDir.h"

class CNginxProcess;

enum E_NGINX_TLS {
  NGINX_PLAIN = 0,        // plain HTTP
  NGINX_TLS_CA = 1,       // HTTPS, certificate from the test CA for localhost and 127.0.0.1
  NGINX_TLS_UNTRUSTED = 2 // HTTPS, self-signed certificate (names right, issuer unknown)
};

// Owns one nginx process (single-process mode, no daemon) and a temporary
// prefix folder holding its configuration, logs, temp folders and, for
// HTTPS, a test CA made with the openssl CLI at start. nginx runs as the
// current user, root or not. On Windows the prefix is in a folder the Linux
// side sees (Z:\tmp) and the paths nginx is given are its Linux names. Static files get HEAD, byte ranges ("Range:
// bytes=N-" answered 206), Last-Modified and sendfile from nginx itself.
//
// Wrong host name: in NGINX_TLS_CA mode a second listener on another port of
// 127.0.0.1 presents a certificate from the same CA made out for the name
// "wrong-host.invalid" only, so WrongHostBaseUrl() fails host-name checks
// while its chain is trusted. All traffic stays on 127.0.0.1; no resolver
// tricks are needed by the client under test.
//
// Windows (Schannel) matches no IP address in a certificate, so there the
// HTTPS URLs name "localhost" (the certificate's DNS name).
//
// Used from the test's thread; Start and Stop are not for concurrent calls.
// The destructor stops the server and removes the prefix.
class CNginxServer {
 public:
  CNginxServer();
  ~CNginxServer();
  CNginxServer(const CNginxServer&) = delete;
  CNginxServer& operator=(const CNginxServer&) = delete;

  // Serves docRoot (an absolute folder path; on Windows one the Linux side
  // sees, which every local drive is under wine) with a CA-signed certificate
  // when https is true. Blocks until the port accepts connections. False when
  // nginx could not be started (the reason is in ErrorLogPath()).
  bool Start(const std::string& docRoot, bool https);
  // As above; extraConfig is pasted into each server block (for example
  // "location /slow/ { limit_rate 100k; }").
  bool Start(const std::string& docRoot, E_NGINX_TLS tls, const std::string& extraConfig = "");

  // Ends nginx (SIGTERM, then SIGKILL after 5 s) and waits for it. Safe to
  // call twice.
  void Stop();
  bool IsRunning();

  int Port() const { return m_nPort; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" (on Windows
  // "https://localhost:PORT"); empty when stopped.
  std::string BaseUrl() const;
  // "https://localhost:PORT" (the DNS name in the certificate).
  std::string LocalhostBaseUrl() const;
  // NGINX_TLS_CA only: "https://127.0.0.1:PORT2" (Windows: localhost), a
  // listener whose trusted certificate names another host. Empty in the
  // other modes.
  std::string WrongHostBaseUrl() const;
  // PEM file of the test CA (HTTPS modes), empty for plain HTTP. Clients
  // must name it (CURLOPT_CAINFO) for the checks to mean anything.
  std::string CaFile() const;

  std::string ErrorLogPath() const;
  std::string AccessLogPath() const;

 private:
  bool MakeCertificates();
  // docRoot as nginx names it.
  bool WriteConfig(const std::string& docRoot, const std::string& extraConfig);
  bool WaitUntilListening(int timeoutMs);
  std::string ServerBlock(const std::string& templ, int port, const std::string& docRoot,
                          const std::string& certName, const std::string& extraConfig) const;
  // A file of the prefix, as this process names it.
  std::string PrefixFile(const std::string& folder, const std::string& name) const;

  std::unique_ptr<CTempDir> m_pPrefix;
  std::string m_strProgramPrefix;  // the prefix as nginx and openssl name it
  std::unique_ptr<CNginxProcess> m_pProcess;
  E_NGINX_TLS m_eTls = NGINX_PLAIN;
  bool m_bCertificatesMade = false;
  int m_nPort = 0;
  int m_nWrongHostPort = 0;
};

// Whether the system's TLS store accepts a server whose issuer it does not
// know when a client names no CA bundle (wine's Schannel does): tests of the
// system store skip there.
bool SystemTlsStoreAcceptsAnyIssuer();
