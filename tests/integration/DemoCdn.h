// CDemoCdn: the demo CDN script (tools/demo-cdn) started by a test on a free
// loopback port with its own output folder, and read back through its logs.
#pragma once

#include <string>
#include <vector>

// Owned by one test; Start and Stop run the script as a child process
// (arguments as data, never evaluated; DemoCdnScript.h). The destructor stops a running server.
class CDemoCdn {
public:
    CDemoCdn() = default;
    ~CDemoCdn();
    CDemoCdn(const CDemoCdn&) = delete;
    CDemoCdn& operator=(const CDemoCdn&) = delete;

    // Serves the files under /download/ from outDir; limitRate is nginx's rate
    // limit ("0" for none). Tries a few free ports; false when none started.
    bool Start(const std::string& outDir, const std::vector<std::string>& files,
               const std::string& limitRate = "0");
    bool Stop();
    // Starts a stopped server again on the same port with the same files,
    // at this rate limit (empty: the last one). The access log starts afresh.
    bool Restart(const std::string& limitRate = "");

    int Port() const { return m_nPort; }
    std::string BaseUrl() const;                         // "https://127.0.0.1:PORT" (Windows: localhost)
    std::string CaFile() const;                          // the demo CA certificate
    std::string SettingsUrl() const;                     // the x64 settings file
    std::string SettingsFile() const;                    // its path in the document root
    std::string DocFile(const std::string& name) const;  // www/download/<name>
    // Access-log lines whose request contains the text (e.g. "GET /download/").
    size_t CountRequests(const std::string& text) const;

private:
    // Runs the start script on this port; true when nginx started.
    bool StartOn(int port);

    std::string m_strOut;
    std::vector<std::string> m_vecFiles;
    std::string m_strRate;
    int m_nPort = 0;
    bool m_bRunning = false;
};
