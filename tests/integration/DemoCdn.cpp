// CDemoCdn: runs tools/demo-cdn/demo-cdn.sh for a test and reads its log.
#include "integration/DemoCdn.h"

#include <fstream>

#include "integration/DemoCdnScript.h"
#include "support/FreePort.h"

// Stop runs the script only while the server is marked running.
CDemoCdn::~CDemoCdn() { Stop(); }

bool CDemoCdn::Start(const std::string& outDir, const std::vector<std::string>& files,
                     const std::string& limitRate)
{
    // These are kept so Restart and StartOn can reuse the same output folder, files and rate.
    m_strOut = outDir;
    m_vecFiles = files;
    m_strRate = limitRate;
    // Another process may take the port between the probe and nginx's bind.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port of 0 means none was found and counts as a failed attempt; five attempts are made.
        const int port = PickFreeLoopbackPort();
        if (port != 0 && StartOn(port)) return true;
    }
    return false;
}

bool CDemoCdn::Restart(const std::string& limitRate)
{
    // m_nPort is set only by a successful StartOn, so a server that never started cannot be
    // restarted.
    if (m_bRunning || m_nPort == 0) return false;
    if (!limitRate.empty()) m_strRate = limitRate;
    return StartOn(m_nPort);
}

bool CDemoCdn::StartOn(int port)
{
    std::vector<std::string> args = {"start", "--port", std::to_string(port),   "--out",
                                     DemoCdnScriptPath(m_strOut), "--host", DemoCdnHost(), "--limit-rate", m_strRate};
    for (const auto& f : m_vecFiles) {
        args.push_back("--file");
        args.push_back(DemoCdnScriptPath(f));
    }
    // On a nonzero status, including -1 on timeout, the port and running state stay unchanged.
    if (RunDemoCdnScript(args, m_strOut + ".log", 60000) != 0) return false;
    m_nPort = port;
    m_bRunning = true;
    return true;
}

bool CDemoCdn::Stop()
{
    if (!m_bRunning) return true;
    // The flag is cleared before the script runs, so even a failed stop leaves the object
    // restartable.
    m_bRunning = false;
    return RunDemoCdnScript({"stop", "--out", DemoCdnScriptPath(m_strOut)}, m_strOut + ".log", 30000) == 0;
}

std::string CDemoCdn::BaseUrl() const { return "https://" + DemoCdnHost() + ":" + std::to_string(m_nPort); }

std::string CDemoCdn::CaFile() const { return m_strOut + "/ca/ca.pem"; }

std::string CDemoCdn::SettingsUrl() const
{
    return BaseUrl() + "/app_config/qorvex/qorvex_setup_free_x64.ini";
}

std::string CDemoCdn::SettingsFile() const
{
    return m_strOut + "/www/app_config/qorvex/qorvex_setup_free_x64.ini";
}

std::string CDemoCdn::DocFile(const std::string& name) const { return m_strOut + "/www/download/" + name; }

size_t CDemoCdn::CountRequests(const std::string& text) const
{
    // If the log is missing, the stream fails and the count is 0.
    std::ifstream log(m_strOut + "/logs/access.log");
    size_t count = 0;
    std::string line;
    while (std::getline(log, line)) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}
