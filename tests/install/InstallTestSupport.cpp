// The install tests' environment and file helpers.
#include "install/InstallTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "support/ScopedEnv.h"

namespace installtest {

namespace {

std::string g_strRoot;
std::atomic<int> g_nCounter{0};

class CInstallTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/tw-install-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        g_strRoot = made;
        for (const char* sub : {"/home", "/tmp", "/registry"})
            std::filesystem::create_directories(g_strRoot + sub);
        ASSERT_EQ(mkdir((g_strRoot + "/runtime").c_str(), 0700), 0);
        m_env.Set("HOME", g_strRoot + "/home");
        m_env.Set("TMPDIR", g_strRoot + "/tmp");
        // The run's private folder is made under the runtime folder.
        m_env.Set("XDG_RUNTIME_DIR", g_strRoot + "/runtime");
        m_env.Set("TARNWICK_REGISTRY_DIR", g_strRoot + "/registry");
        // The channel's names get a prefix of this process only.
        m_env.Set("TARNWICK_IPC_NAMESPACE", "twtest" + std::to_string(getpid()));
    }
    void TearDown() override
    {
        m_env.Restore();
        platform::RemoveRunFolder();
        std::error_code ec;
        if (!g_strRoot.empty()) std::filesystem::remove_all(g_strRoot, ec);
    }

private:
    CScopedEnvList m_env;
};

::testing::Environment* const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new CInstallTestEnvironment);

}  // namespace

const std::string& Root() { return g_strRoot; }

std::string NewFolder(const std::string& tag)
{
    const std::string path = g_strRoot + "/" + tag + "-" + std::to_string(++g_nCounter);
    std::filesystem::create_directories(path);
    return path;
}

std::string FreshRegistry()
{
    const std::string folder = NewFolder("registry");
    // Put back at the end of the run with the rest of the test environment.
    static CScopedEnvList s_registry;
    s_registry.Set("TARNWICK_REGISTRY_DIR", folder);
    return folder;
}

bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && chmod(to.c_str(), mode) == 0;
}

bool IsExecutable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string SignedSetup() { return std::string(SAMPLE_SETUP_DIR) + "/qorvex_setup_free.exe"; }
std::string UnsignedSetup() { return std::string(SAMPLE_SETUP_DIR) + "/sample-setup"; }
std::string SignedNetSetup() { return std::string(SAMPLE_NETSETUP_DIR) + "/ndp452-setup.exe"; }
std::string UnsignedNetSetup() { return std::string(SAMPLE_NETSETUP_DIR) + "/sample-netsetup"; }
std::string DemoPrivateKey() { return ReadFileBytes(DEMO_PRIVATE_KEY); }

std::string RunFolder() { return WideToUtf8(platform::GetRunFolder()); }

char ProcessState(pid_t pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // "<pid> (<name>) <state> ...": the name may hold ')' itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

bool WaitUntilGone(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessState(pid) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void RunWithin(std::chrono::seconds limit, const std::function<void()>& fn, const char* what)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        _exit(3);
    }
    worker.join();
    done.get();
}

}  // namespace installtest
