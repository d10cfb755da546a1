// A segment's worker thread that cannot be created (a thread limit, which
// Linux sets per user with RLIMIT_NPROC) is a failed start, not a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/DownloadPlan.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "TestManager.h"

namespace {

class DownloadManagerThreadLimitTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDownloadTotals(); }
    void TearDown() override { ResetDownloadTotals(); }
    CTempDir m_dir;
};

// Threads of this process (the kernel's count).
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return -1;
}

// Child side of the thread-limit test; returns what went wrong, empty when
// nothing did. The folder and part files belong to the limited user.
std::string RunUnderThreadLimit(const std::string& dir, const std::vector<std::string>& whole)
{
    CTestManager manager;
    std::vector<std::shared_ptr<CDownloadFile>> segments;
    for (size_t i = 0; i < whole.size(); ++i) {
        const std::string target = dir + "/t" + std::to_string(i) + ".bin";
        RegisterFile(static_cast<uint32_t>(whole[i].size()));
        auto s = std::make_shared<CDownloadFile>("http://127.0.0.1:9/none", Utf8ToWide(target));
        s->SetRange(0, static_cast<uint32_t>(whole[i].size()), static_cast<uint32_t>(whole[i].size()));
        // Complete parts: a started worker finishes without any request.
        if (!WriteFileBytes(WideToUtf8(s->GetPartPath()), whole[i])) {
            return "cannot write a part file";
        }
        segments.push_back(s);
        manager.AddSegment(s);
    }
    // The child's first thread of its own, before the limit: a runtime may
    // start a helper thread with it (ThreadSanitizer does), which must not
    // take the dispatch thread's place under the limit. Counted once the
    // joined thread has left the process.
    std::thread([] {}).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The dispatch thread may still be created; no worker after it.
    struct rlimit limit = {};
    getrlimit(RLIMIT_NPROC, &limit);
    const rlim_t saved = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(ThreadCount() + 1);
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) {
        return "setrlimit failed";
    }
    manager.StartSegments();
    const bool reported = WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(manager.m_mtx);
            return manager.m_vecCodes.size() == segments.size();
        },
        10000);
    if (!reported) {
        return "not every segment reported its failed start";
    }
    {
        std::lock_guard<std::mutex> lock(manager.m_mtx);
        for (int code : manager.m_vecCodes) {
            if (code != CDownloadFile::kErrorNoWorker) {
                return "code " + std::to_string(code);
            }
        }
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i]->IsFinished() || segments[i]->GetState() != CDownloadFile::STATE_STOPPED) {
            return "a segment that never ran counts as run";
        }
        if (ReadFileBytes(WideToUtf8(segments[i]->GetPartPath())) != whole[i]) {
            return "a part file changed";
        }
    }
    if (manager.RunningSegments() != 0 || manager.IsMergeStarted()) {
        return "slots or merge left behind";
    }
    // Threads again: the retry completes.
    limit.rlim_cur = saved;
    setrlimit(RLIMIT_NPROC, &limit);
    manager.StartAll();
    if (!manager.WaitMerged(30)) {
        return "no merge after the limit was lifted";
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        if (ReadFileBytes(dir + "/t" + std::to_string(i) + ".bin") != whole[i]) {
            return "a merged file differs";
        }
    }
    return "";
}

// Under a thread limit a segment's worker cannot be created: the process
// goes on, each segment reports kErrorNoWorker through its error handler (the
// offline page), frees its slot, writes nothing, and a later start-all
// completes. Runs in a child process as a user of its own, so that the limit
// counts only the child's threads (the superuser ignores it).
TEST_F(DownloadManagerThreadLimitTest, WorkerThatCannotBeCreatedIsAFailedStart)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs to run the child as a user of its own (not the superuser)";
    }
    constexpr uid_t kUser = 47113;
    const std::string dir = m_dir.File("limited");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, chown(dir.c_str(), kUser, kUser));
    ASSERT_EQ(0, chmod(m_dir.Path().c_str(), 0755));
    const std::vector<std::string> whole = {PatternBytes(3000, 21), PatternBytes(5000, 22),
                                            PatternBytes(700, 23)};
    // Forked without a new exec: the child uses this test's folder, which
    // the parent removes afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (setgid(kUser) != 0 || setuid(kUser) != 0) {
                std::fprintf(stderr, "cannot change user\n");
                _exit(2);
            }
            const std::string fault = RunUnderThreadLimit(dir, whole);
            std::fprintf(stderr, "%s\n", fault.empty() ? "ok" : fault.c_str());
            _exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ok");
}

}  // namespace
