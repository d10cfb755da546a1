// Configuration, test certificates, start-up with free-port retries and
// shutdown of the nginx test server.
#include "support/NginxServer.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/FreePort.h"
#include "support/LoopbackSocket.h"
#include "support/NginxProcess.h"
#include "support/TestFiles.h"

namespace {

// Prepended directly to the template file names in WriteConfig, so it must end with a path
// separator.
const char kTemplateDir[] = TARNWICK_NGINX_TEMPLATE_DIR;
const int kStartAttempts = 8;

// True when a plain TCP connect to the loopback port succeeds; it checks only that something
// accepts, not that it speaks HTTP or TLS.
bool PortAnswers(int port) {
  const testnet::SocketId socket = testnet::ConnectLoopback(port);
  testnet::CloseSocket(socket);
  return socket != testnet::kNoSocket;
}

// The search resumes after the inserted text, so a value that itself contains the key is not
// replaced again and the loop cannot run forever; for example, key "@X@" with value "a@X@" on
// "@X@" gives "a@X@".
void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
  for (size_t nPos = 0; (nPos = text.find(key, nPos)) != std::string::npos; nPos += value.size()) {
    text.replace(nPos, key.size(), value);
  }
}

// nginx would read '"', '$', ';', braces or a line break in the quoted root
// as syntax or variables; such a folder name is refused instead.
bool IsSafeConfigPath(const std::string& path) {
  // Requires the POSIX form that ProgramPath yields, starting with '/'; an empty ProgramPath
  // result (a folder the Linux programs cannot see) fails here too.
  return !path.empty() && path[0] == '/' &&
         path.find_first_of("\"$;{}\\\r\n") == std::string::npos;
}

}  // namespace

CNginxServer::CNginxServer() : m_pProcess(std::make_unique<CNginxProcess>()) {}

CNginxServer::~CNginxServer() { Stop(); }

bool CNginxServer::Start(const std::string& docRoot, bool https) {
  // true selects the CA-signed setup with its extra wrong-host server; the untrusted self-signed
  // setup is reachable only through the other overload.
  return Start(docRoot, https ? NGINX_TLS_CA : NGINX_PLAIN);
}

bool CNginxServer::Start(const std::string& docRoot, E_NGINX_TLS tls,
                         const std::string& extraConfig) {
  // A running nginx is ended first, so one object can be restarted with another root, TLS mode or
  // extra configuration.
  Stop();
  if (!std::filesystem::u8path(docRoot).is_absolute()) return false;
  const std::string strRoot = CNginxProcess::ProgramPath(docRoot);
  if (!IsSafeConfigPath(strRoot)) return false;
  // The prefix folder is made once per object and kept across restarts, which lets certificates
  // made by an earlier Start be reused.
  if (!m_pPrefix) {
    m_pPrefix = std::make_unique<CTempDir>("tarnwick-nginx", CNginxProcess::SharedTempParent());
    if (m_pPrefix->Path().empty()) return false;
    m_strProgramPrefix = CNginxProcess::ProgramPath(m_pPrefix->Path());
    if (!IsSafeConfigPath(m_strProgramPrefix)) return false;
    for (const char* pszSub : {"logs", "tmp", "tls"}) {
      std::error_code ec;
      // The error_code form keeps a failure (for example a folder that already exists) from
      // throwing.
      std::filesystem::create_directory(std::filesystem::u8path(m_pPrefix->File(pszSub)), ec);
    }
  }
  m_eTls = tls;
  // Certificates are only needed for the TLS modes; MakeCertificates returns at once after its
  // first full success.
  if (tls != NGINX_PLAIN && !MakeCertificates()) return false;

  // Each attempt picks new ports; a second port is only needed in NGINX_TLS_CA mode, for the
  // wrong-host server.
  for (int nAttempt = 0; nAttempt < kStartAttempts; ++nAttempt) {
    m_nPort = PickFreeLoopbackPort();
    m_nWrongHostPort = tls == NGINX_TLS_CA ? PickFreeLoopbackPort() : 0;
    // Two picks can return the same just-freed port, and both servers cannot bind it, so that
    // attempt is skipped.
    if (m_nPort == 0 || m_nPort == m_nWrongHostPort) continue;
    // Failures in writing the config or launching the process would repeat on every attempt, so
    // they end the loop instead of retrying.
    if (!WriteConfig(strRoot, extraConfig)) break;
    const std::string& strPrefix = m_strProgramPrefix;
    const std::vector<std::string> vecArgs = {"-p", strPrefix + "/", "-c", strPrefix + "/nginx.conf", "-e",
                                              strPrefix + "/logs/error.log", "-g", "daemon off;"};
    if (!m_pProcess->Start(vecArgs, PrefixFile("logs", "stdout.log"))) break;
    if (WaitUntilListening(10000)) return true;
    // Most likely another process took the port between our probe and
    // nginx's bind; anything else fails the same way again and ends the loop.
    m_pProcess->Kill();
    // WriteConfig has just emptied this log, so it holds only this attempt's errors.
    std::string strLog = ReadFileBytes(ErrorLogPath());
    if (strLog.find("Address already in use") == std::string::npos) break;
  }
  // Cleared on failure so the URL getters return empty strings.
  m_nPort = 0;
  m_nWrongHostPort = 0;
  return false;
}

bool CNginxServer::WaitUntilListening(int timeoutMs) {
  auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < tEnd) {
    // Both listeners must accept before the server counts as up, so a test never reaches a
    // wrong-host port that is not bound yet.
    if (PortAnswers(m_nPort) && (m_nWrongHostPort == 0 || PortAnswers(m_nWrongHostPort))) {
      return true;
    }
    // An nginx that exited (bad config, port taken) ends the wait at once instead of after the
    // full timeout.
    if (!m_pProcess->IsRunning()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void CNginxServer::Stop() {
  m_pProcess->Stop();
  // Zero ports make BaseUrl and WrongHostBaseUrl return empty strings until the next successful
  // Start.
  m_nPort = 0;
  m_nWrongHostPort = 0;
}

bool CNginxServer::IsRunning() { return m_pProcess->IsRunning(); }

std::string CNginxServer::BaseUrl() const {
  if (m_nPort == 0) return "";
  if (m_eTls == NGINX_PLAIN) return "http://127.0.0.1:" + std::to_string(m_nPort);
  // HttpsHost is used rather than the address, since the system TLS stack must match the name
  // against the certificate's subjectAltName.
  return std::string("https://") + CNginxProcess::HttpsHost() + ":" + std::to_string(m_nPort);
}

std::string CNginxServer::LocalhostBaseUrl() const {
  if (m_nPort == 0) return "";
  return std::string(m_eTls == NGINX_PLAIN ? "http" : "https") + "://localhost:" +
         std::to_string(m_nPort);
}

std::string CNginxServer::WrongHostBaseUrl() const {
  if (m_nWrongHostPort == 0) return "";
  // This server presents the certificate for wrong-host.invalid, so a client checking names should
  // refuse it even though the CA is trusted.
  return std::string("https://") + CNginxProcess::HttpsHost() + ":" + std::to_string(m_nWrongHostPort);
}

std::string CNginxServer::CaFile() const {
  if (m_eTls == NGINX_PLAIN || !m_pPrefix) return "";
  return PrefixFile("tls", "ca.pem");
}

std::string CNginxServer::ErrorLogPath() const { return PrefixFile("logs", "error.log"); }

std::string CNginxServer::AccessLogPath() const { return PrefixFile("logs", "access.log"); }

std::string CNginxServer::PrefixFile(const std::string& folder, const std::string& name) const {
  if (!m_pPrefix) return "";
  // Empty before the first Start has made the prefix folder.
  return (std::filesystem::u8path(m_pPrefix->File(folder)) / std::filesystem::u8path(name)).u8string();
}

// The CA, a server certificate for localhost/127.0.0.1 and one for another
// name (both signed by the CA), and a self-signed one, all EC P-256 so that
// key generation takes milliseconds.
bool CNginxServer::MakeCertificates() {
  if (m_bCertificatesMade) return true;
  // openssl runs as a Linux program, so its arguments use the program-side prefix, while
  // WriteFileBytes below writes the same file through this process's path.
  const std::string strDir = m_strProgramPrefix + "/tls/";
  const std::string strConf = strDir + "openssl.cnf";
  const std::string strLog = PrefixFile("logs", "openssl.log");
  const char kConfig[] =
      "[req]\n"
      "distinguished_name = dn\n"
      "prompt = no\n"
      "[dn]\n"
      "CN = Tarnwick Test\n"
      "[ca_ext]\n"
      "basicConstraints = critical,CA:TRUE\n"
      "keyUsage = critical,keyCertSign,cRLSign\n"
      "subjectKeyIdentifier = hash\n"
      "[server_ext]\n"
      "basicConstraints = CA:FALSE\n"
      "keyUsage = critical,digitalSignature\n"
      "extendedKeyUsage = serverAuth\n"
      "subjectAltName = DNS:localhost,IP:127.0.0.1\n"
      "subjectKeyIdentifier = hash\n"
      "authorityKeyIdentifier = keyid\n"
      "[wrong_ext]\n"
      "basicConstraints = CA:FALSE\n"
      "keyUsage = critical,digitalSignature\n"
      "extendedKeyUsage = serverAuth\n"
      "subjectAltName = DNS:wrong-host.invalid\n"
      "subjectKeyIdentifier = hash\n"
      "authorityKeyIdentifier = keyid\n"
      "[self_ext]\n"
      "basicConstraints = CA:FALSE\n"
      "keyUsage = critical,digitalSignature\n"
      "extendedKeyUsage = serverAuth\n"
      "subjectAltName = DNS:localhost,IP:127.0.0.1\n"
      "subjectKeyIdentifier = hash\n";
  if (!WriteFileBytes(PrefixFile("tls", "openssl.cnf"), kConfig)) return false;

  const std::vector<std::string> vecNewKey = {"-newkey", "ec", "-pkeyopt",
                                              "ec_paramgen_curve:prime256v1", "-nodes"};
  // Every request makes a fresh unencrypted (-nodes) P-256 key with the shared config; the extra
  // arguments choose a self-signed certificate (-x509) or a signing request (-new).
  auto Req = [&](std::vector<std::string> args) {
    std::vector<std::string> vecArgs = {"req", "-config", strConf};
    vecArgs.insert(vecArgs.end(), vecNewKey.begin(), vecNewKey.end());
    vecArgs.insert(vecArgs.end(), args.begin(), args.end());
    return CNginxProcess::RunOpenssl(vecArgs, strLog);
  };
  auto Sign = [&](const std::string& name, const std::string& extensions, const char* serial) {
    return CNginxProcess::RunOpenssl({"x509", "-req", "-in", strDir + name + ".csr", "-CA",
                                      strDir + "ca.pem", "-CAkey", strDir + "ca.key", "-set_serial",
                                      serial, "-days", "3", "-extfile", strConf, "-extensions",
                                      extensions, "-out", strDir + name + ".pem"},
                                     strLog);
  };
  // The order matters: the CA key and certificate must exist before Sign uses them. The && chain
  // stops at the first failed openssl run, and the self-signed certificate is not signed by the
  // CA, so clients trusting only ca.pem reject it.
  bool bOk = Req({"-x509", "-days", "3", "-subj", "/CN=Tarnwick Test CA", "-extensions", "ca_ext",
                  "-keyout", strDir + "ca.key", "-out", strDir + "ca.pem"}) &&
             Req({"-new", "-subj", "/CN=localhost", "-keyout", strDir + "server.key", "-out",
                  strDir + "server.csr"}) &&
             Sign("server", "server_ext", "1001") &&
             Req({"-new", "-subj", "/CN=wrong-host.invalid", "-keyout", strDir + "wrong.key",
                  "-out", strDir + "wrong.csr"}) &&
             Sign("wrong", "wrong_ext", "1002") &&
             Req({"-x509", "-days", "3", "-subj", "/CN=localhost", "-extensions", "self_ext",
                  "-keyout", strDir + "self.key", "-out", strDir + "self.pem"});
  // Set only on full success, so a partial failure makes the next Start generate every file again.
  m_bCertificatesMade = bOk;
  return bOk;
}

std::string CNginxServer::ServerBlock(const std::string& templ, int port,
                                      const std::string& docRoot, const std::string& certName,
                                      const std::string& extraConfig) const {
  std::string strBlock = templ;
  std::string strListen = "127.0.0.1:" + std::to_string(port);
  std::string strTls;
  // An empty certName yields a plain HTTP block with no TLS lines; otherwise the listen gets "ssl"
  // plus the named certificate and key from the program-side tls folder.
  if (!certName.empty()) {
    const std::string strDir = m_strProgramPrefix + "/tls/";
    strListen += " ssl";
    strTls = "        ssl_certificate \"" + strDir + certName + ".pem\";\n" +
             "        ssl_certificate_key \"" + strDir + certName + ".key\";\n" +
             "        ssl_protocols TLSv1.2 TLSv1.3;";
  }
  ReplaceAll(strBlock, "@LISTEN@", strListen);
  ReplaceAll(strBlock, "@DOCROOT@", docRoot);
  ReplaceAll(strBlock, "@TLS_LINES@", strTls);
  ReplaceAll(strBlock, "@EXTRA@", extraConfig);
  return strBlock;
}

bool CNginxServer::WriteConfig(const std::string& docRoot, const std::string& extraConfig) {
  std::string strMain = ReadFileBytes(std::string(kTemplateDir) + "nginx.conf.in");
  std::string strServer = ReadFileBytes(std::string(kTemplateDir) + "server.conf.in");
  // A template that is missing or unreadable comes back empty here and is refused.
  if (strMain.empty() || strServer.empty()) return false;

  std::string strServers;
  switch (m_eTls) {
    case NGINX_PLAIN:
      strServers = ServerBlock(strServer, m_nPort, docRoot, "", extraConfig);
      break;
    case NGINX_TLS_CA:
      // Two blocks on two ports serve the same root: the trusted certificate on m_nPort and the
      // wrong-name one on m_nWrongHostPort.
      strServers = ServerBlock(strServer, m_nPort, docRoot, "server", extraConfig) +
                   ServerBlock(strServer, m_nWrongHostPort, docRoot, "wrong", extraConfig);
      break;
    case NGINX_TLS_UNTRUSTED:
      strServers = ServerBlock(strServer, m_nPort, docRoot, "self", extraConfig);
      break;
  }
  ReplaceAll(strMain, "@SERVERS@", strServers);
  ReplaceAll(strMain, "@USER_LINE@", CNginxProcess::UserLine());
  // One process: nothing is left behind if the test process dies, and no
  // worker outlives a SIGKILL of the master.
  ReplaceAll(strMain, "@PROCESS_LINES@", "master_process off;");
  // The program-side prefix is used, since these paths are read by nginx itself.
  ReplaceAll(strMain, "@PREFIX@", m_strProgramPrefix);
  // Fresh logs per start so that a retry reads only its own errors.
  WriteFileBytes(ErrorLogPath(), "");
  // Written through this process's path; nginx reads it through the program path passed with -c in
  // Start.
  return WriteFileBytes(m_pPrefix->File("nginx.conf"), strMain);
}
