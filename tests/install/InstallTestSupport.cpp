// The install tests' environment and the helpers that are the same on every
// system.
#include "install/InstallTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/TextHelpers.h"
#include "install/InstallTestSystem.h"
#include "platform/Folders.h"
#include "support/ScopedEnv.h"

namespace installtest {

namespace {

// Holds the test root that the global environment's SetUp fills in; it stays empty before that or
// when MakeRoot fails, and TearDown removes the folder only when it is not empty.
std::string g_strRoot;
// Atomic, so calls to NewFolder from several threads each get their own number; the pre-increment
// makes the first suffix 1.
std::atomic<int> g_nCounter{0};

// Registered with gtest during static initialization by AddGlobalTestEnvironment, so SetUp runs
// once before the first test and TearDown once after the last.
class CInstallTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_strRoot = detail::MakeRoot();
        // A failed ASSERT returns from SetUp, so no folder is redirected unless a root exists.
        ASSERT_FALSE(g_strRoot.empty());
        ASSERT_TRUE(detail::RedirectFolders(g_strRoot, m_env));
        // The channel's names get a prefix of this process only.
        m_env.Set("TARNWICK_IPC_NAMESPACE", "twtest" + std::to_string(OwnProcessNumber()));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the registry first, then the variables, then the run folder,
        // and last the root that held the moved folders.
        detail::ResetRegistry();
        m_env.Restore();
        platform::RemoveRunFolder();
        if (!g_strRoot.empty()) Remove(g_strRoot);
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
    // For example, the third call in the run with tag "sig" makes "<root>/sig-3"; the counter is
    // shared by all tags, so names never repeat within the process.
    const std::filesystem::path path =
        std::filesystem::u8path(g_strRoot) / (tag + "-" + std::to_string(++g_nCounter));
    std::filesystem::create_directories(path);
    return path.u8string();
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present; an error
    // other than absence gives file_type::none and also counts as present.
    return std::filesystem::symlink_status(std::filesystem::u8path(path), ec).type() !=
           std::filesystem::file_type::not_found;
}

void Remove(const std::string& path)
{
    std::error_code ec;
    // Uses the error_code overload, so a missing path or a failed removal is ignored instead of
    // throwing.
    std::filesystem::remove_all(std::filesystem::u8path(path), ec);
}

std::string SignedSetup() { return detail::SamplePath(SAMPLE_SETUP_DIR, "qorvex_setup_free.exe"); }
std::string UnsignedSetup() { return detail::SamplePath(SAMPLE_SETUP_DIR, SAMPLE_SETUP_PROGRAM); }
std::string SignedNetSetup() { return detail::SamplePath(SAMPLE_NETSETUP_DIR, "ndp452-setup.exe"); }
std::string UnsignedNetSetup() { return detail::SamplePath(SAMPLE_NETSETUP_DIR, SAMPLE_NETSETUP_PROGRAM); }

std::string RunFolder() { return WideToUtf8(platform::GetRunFolder()); }

// Polls every 20 ms and checks the state before the deadline, so a process that is already gone
// gives true even with a zero limit; the real wait can overrun the limit by up to one sleep.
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
    // The packaged_task stores any exception from fn, and done.get() rethrows it on the calling
    // thread.
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // _Exit skips destructors and atexit handlers, so the stuck worker thread is never joined,
        // which would otherwise block or terminate; TearDown does not run, so the root is left in
        // place.
        std::_Exit(3);
    }
    worker.join();
    done.get();
}

}  // namespace installtest
