// The fixture of the setup package runner's tests: the hub's progress file
// in the run's private folder, a fresh registry, a stand-in for the running
// product and what the sample package logged.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "install/ConfigOLInteract.h"
#include "install/InstallTestSupport.h"
#include "install/MsgManager.h"
#include "install/OLInteractFactory.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"

class ConfigOLInteractRun : public testing::Test {
protected:
    void SetUp() override
    {
        installtest::FreshRegistry();
        // The hub's progress file: in the run's private folder.
        m_strProgress = installtest::RunFolder() + WideToUtf8(CMsgManager::kProgressFileName);
        installtest::Remove(m_strProgress);
        installtest::Remove(m_strProgress + "1");
        m_strFolder = installtest::NewFolder("run");
        m_env.Set("TARNWICK_SAMPLE_SETUP_STEP_MS", "40");
    }

    std::unique_ptr<IOLInteract> MakeRunner(const std::string& package,
                                            const std::wstring& spec = L"CConfigOLInteract")
    {
        return Singleton<COLInteractFactory>::Instance().CreateRunner(
            spec, Utf8ToWide(m_strProgress), Utf8ToWide(package),
            [this](const std::wstring& text, const double& percent) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_vecValues.push_back(percent);
                m_vecTexts.push_back(text);
            });
    }

    void UseInstallDir(const std::string& dir, const std::wstring& language, bool consent)
    {
        CInstallPublic& ctx = Singleton<CInstallPublic>::Instance();
        ctx.SetInstallDir(Utf8ToWide(dir));
        ctx.SetLanguage(language);
        ctx.SetJoinExperience(consent);
    }

    // The value of the first "<key>" line of a log.
    static std::string LoggedLine(const std::string& log, const std::string& key)
    {
        const size_t at = log.find("\n" + key);
        if (at == std::string::npos) return std::string();
        const size_t from = at + 1 + key.size();
        return log.substr(from, log.find('\n', from) - from);
    }

    // argv lines echoed by the sample package into its log.
    static std::vector<std::string> LoggedArgv(const std::string& log)
    {
        std::vector<std::string> argv;
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const std::string prefix = "argv[" + std::to_string(argv.size()) + "]=";
            if (line.compare(0, prefix.size(), prefix) == 0) argv.push_back(line.substr(prefix.size()));
        }
        return argv;
    }

    // A stand-in for the installed product, running under its process name.
    void StartRunningProduct(CChildProcess& product)
    {
        const std::string exe = m_strFolder + "/" + WideToUtf8(CConfigOLInteract::ProductProcessName());
        ASSERT_TRUE(installtest::StartProductStandIn(product, exe));
    }

    std::vector<double> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecValues;
    }

    std::string m_strProgress, m_strFolder;
    CScopedEnvList m_env;
    std::mutex m_mutex;
    std::vector<double> m_vecValues;
    std::vector<std::wstring> m_vecTexts;
};
