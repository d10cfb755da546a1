// Download manager: progress aggregation and its texts, the single merge
// hand-over, stop-all/start-all, give-up reporting, the bounded start of
// transfers, a quick stop of many silent ones, and whole downloads (a 300 MiB
// file through nginx) compared byte for byte. (A worker thread that cannot be
// created: posix/DownloadManagerThreadLimitTest.cpp.)
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "core/FileUtils.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadManager.h"
#include "download/DownloadPlan.h"
#include "download/FStream.h"
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "TestManager.h"

namespace {

int CountFinalRecords(const std::vector<_tagDownloadInfo>& records)
{
    int n = 0;
    for (const auto& r : records) {
        if (r.percent == 100.0 && r.speed == "0.00B/s" && r.remaining == "00:00:00" && r.kind == 1) {
            ++n;
        }
    }
    return n;
}

class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDownloadTotals(); }
    void TearDown() override { ResetDownloadTotals(); }

    // Segments of a file cut by hand (plans cut only files above 100 MiB).
    std::vector<std::shared_ptr<CDownloadFile>> Cut(const std::string& url, const std::string& target,
                                                    uint32_t size, uint32_t segmentSize)
    {
        RegisterFile(size);
        std::vector<std::shared_ptr<CDownloadFile>> segments;
        for (uint32_t offset = 0; offset < size; offset += segmentSize) {
            auto s = std::make_shared<CDownloadFile>(url, Utf8ToWide(target));
            s->SetRange(offset, std::min(segmentSize, size - offset), segmentSize);
            segments.push_back(s);
        }
        return segments;
    }
    CTempDir m_dir;
};

TEST_F(DownloadManagerTest, IdleAggregationReadsZero)
{
    CTestManager manager;
    RegisterFile(1000);
    auto segment = std::make_shared<CDownloadFile>("http://127.0.0.1:1/a", Utf8ToWide(m_dir.File("a")));
    segment->SetRange(0, 1000, 1000);
    manager.AddSegment(segment);
    manager.AggregateProgress();
    const auto records = manager.Progress();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].percent, 0.0);
    EXPECT_EQ(records[0].speed, "0.00B/s");
    EXPECT_EQ(records[0].remaining, "00:00:00");
    EXPECT_EQ(records[0].kind, 1);
    EXPECT_TRUE(records[0].url.empty());
}

TEST(DownloadTextsTest, SpeedAndRemainingTexts)
{
    struct {
        double speed;
        const char* text;
    } speeds[] = {
        {0.0, "0.00B/s"},     {1024.0, "1024.00B/s"},  // the unit changes only above 1024
        {1536.0, "1.50KB/s"}, {2.5 * 1048576.0, "2.50MB/s"}, {3.0 * 1073741824.0, "3.00G/s"},
    };
    for (const auto& c : speeds) {
        EXPECT_EQ(CDownloadManager::SpeedText(c.speed), c.text) << c.speed;
    }
    struct {
        double seconds;
        const char* text;
    } times[] = {
        {0.0, "00:00:00"},
        {59.9, "00:00:59"},
        {3725.5, "01:02:05"},
        {100.0 * 3600 + 1, "100:00:01"},
    };
    for (const auto& c : times) {
        EXPECT_EQ(CDownloadManager::RemainingText(c.seconds), c.text) << c.seconds;
    }
}

// Two files, all segments finished together from complete part files: each
// file counts 50 %, the merge is handed over once with one final record.
TEST_F(DownloadManagerTest, SimultaneousFinishHandsOverOnce)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddPatternFile("/a.bin", 8000, 1);
    server.AddPatternFile("/b.bin", 3000, 2);
    CTestManager manager;
    std::vector<std::shared_ptr<CDownloadFile>> all;
    for (auto& s : Cut(server.Url("/a.bin"), m_dir.File("a.bin"), 8000, 1000)) {
        all.push_back(s);
    }
    for (auto& s : Cut(server.Url("/b.bin"), m_dir.File("b.bin"), 3000, 1000)) {
        all.push_back(s);
    }
    const std::string a = PatternBytes(8000, 1);
    const std::string b = PatternBytes(3000, 2);
    for (auto& s : all) {
        const std::string& whole = WideToUtf8(s->GetTargetPath()) == m_dir.File("a.bin") ? a : b;
        ASSERT_TRUE(
            WriteFileBytes(WideToUtf8(s->GetPartPath()), whole.substr(s->GetOffset(), s->GetLength())));
        manager.AddSegment(s);
    }
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(manager.WaitMerged());
    manager.WaitStartAll();
    EXPECT_EQ(manager.m_nCompletions, 1);
    EXPECT_EQ(manager.m_vecSteps, std::vector<E_MSG_STEP>{MSG_STEP_MERGE});
    EXPECT_EQ(CountFinalRecords(manager.Progress()), 1);
    EXPECT_EQ(manager.State(), CDownloadManager::STATE_MERGING);
    EXPECT_TRUE(manager.m_setFailed.empty());
    ASSERT_EQ(manager.m_mapMerged.size(), 2u);
    EXPECT_EQ(manager.m_mapMerged.at(Utf8ToWide(m_dir.File("a.bin"))), Utf8ToWide(m_dir.File("a.bin_7")));
    EXPECT_EQ(ReadFileBytes(m_dir.File("a.bin")), a);
    EXPECT_EQ(ReadFileBytes(m_dir.File("b.bin")), b);

    // The segments' percentages are weighed by 1/2 per file.
    manager.AggregateProgress();
    EXPECT_NEAR(manager.Progress().back().percent, 100.0, 1e-9);
}

TEST_F(DownloadManagerTest, TickerReportsWhileDownloading)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddPatternFile("/t.bin", 600000, 4);
    server.SetStandingFault("/t.bin", _tagFault::Slow(100000).OnlyFor("GET"));
    CTestManager manager;
    for (auto& s : Cut(server.Url("/t.bin"), m_dir.File("t.bin"), 600000, 200000)) {
        manager.AddSegment(s);
    }
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(manager.WaitMerged());
    EXPECT_EQ(ReadFileBytes(m_dir.File("t.bin")), PatternBytes(600000, 4));
    const auto records = manager.Progress();
    const std::regex speed(R"(\d+\.\d\d(B|KB|MB|G)/s)");
    const std::regex remaining(R"(\d\d:\d\d:\d\d)");
    int ticks = 0;
    double last = 0.0;
    for (const auto& r : records) {
        EXPECT_EQ(r.kind, 1);
        EXPECT_TRUE(std::regex_match(r.speed, speed)) << r.speed;
        EXPECT_TRUE(std::regex_match(r.remaining, remaining)) << r.remaining;
        EXPECT_GE(r.percent + 1e-9, last);
        last = r.percent;
        ++ticks;
    }
    EXPECT_GE(ticks, 3);  // about one per 500 ms over two seconds, then the final record
    EXPECT_EQ(records.back().percent, 100.0);
}

TEST_F(DownloadManagerTest, StopAllThenStartAllEndsByteExact)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    constexpr uint32_t kSize = 3000000;
    server.AddPatternFile("/p.bin", kSize, 6);
    server.SetStandingFault("/p.bin", _tagFault::Slow(300000).OnlyFor("GET"));
    CTestManager manager;
    const auto segments = Cut(server.Url("/p.bin"), m_dir.File("p.bin"), kSize, 1000000);
    for (auto& s : segments) {
        manager.AddSegment(s);
    }
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(WaitUntil([&] { return segments[2]->GetReceived() >= 50000; }));
    manager.StopAll();
    manager.WaitStopAll();
    for (auto& s : segments) {
        EXPECT_FALSE(s->IsFinished());
    }
    const int64_t kept = GetFileSize64(segments[2]->GetPartPath());
    EXPECT_GT(kept, 0);  // the restart below resumes from here
    EXPECT_EQ(manager.m_nCompletions, 0);
    EXPECT_EQ(manager.State(), CDownloadManager::STATE_DOWNLOADING);

    server.ClearFaults("/p.bin");
    server.ClearRequests();
    manager.StartAll();
    ASSERT_TRUE(manager.WaitMerged());
    bool resumed = false;
    for (const auto& r : server.Requests()) {
        resumed = resumed || r.strRange == "bytes=" + std::to_string(2000000 + kept) + "-";
    }
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(manager.m_vecCodes.empty());
    EXPECT_EQ(Sha256OfFile(m_dir.File("p.bin")), Sha256OfString(PatternBytes(kSize, 6)));
    for (auto& s : segments) {
        EXPECT_FALSE(FileExists(s->GetPartPath()));
    }
}

TEST_F(DownloadManagerTest, GiveUpIsReportedWithTheLibcurlCode)
{
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    server.AddPatternFile("/g.bin", 4000, 1);
    server.AddFault("/g.bin", _tagFault::Status(404).OnlyFor("GET"));
    server.AddFault("/g.bin", _tagFault::Status(404).OnlyFor("GET"));
    server.AddFault("/g.bin", _tagFault::Status(404).OnlyFor("GET"));
    CTestManager manager;
    const auto segments = Cut(server.Url("/g.bin"), m_dir.File("g.bin"), 4000, 4000);
    manager.AddSegment(segments[0]);
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(manager.WaitCode());
    EXPECT_EQ(manager.m_vecCodes, std::vector<int>{CURLE_HTTP_RETURNED_ERROR});
    EXPECT_FALSE(manager.IsMergeStarted());
    EXPECT_FALSE(FileExists(Utf8ToWide(m_dir.File("g.bin"))));
    // Retry at once, as a quick click on "Retry" does: the start must not be
    // undone by the stop-all still running.
    manager.StopAll();
    manager.StartAll();
    ASSERT_TRUE(manager.WaitMerged());
    EXPECT_EQ(ReadFileBytes(m_dir.File("g.bin")), PatternBytes(4000, 1));
}

// A 300 MiB file cut by eight processors, through nginx, merged byte-exact.
TEST_F(DownloadManagerTest, LargeFileThroughNginxIsByteExact)
{
    constexpr uint32_t kSize = 300u * 1024 * 1024;
    CTempDir root;
    ASSERT_TRUE(WritePatternFile(root.File("big.bin"), kSize, 11));
    CNginxServer nginx;
    ASSERT_TRUE(nginx.Start(root.Path(), NGINX_PLAIN)) << nginx.ErrorLogPath();
    const std::wstring target = Utf8ToWide(m_dir.File("big.bin"));
    const auto segments = PlanSegments(nginx.BaseUrl() + "/big.bin", target, kSize, 8);
    ASSERT_EQ(segments.size(), 8u);
    CTestManager manager;
    for (auto& s : segments) {
        manager.AddSegment(s);
    }
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(manager.WaitMerged(300));
    EXPECT_TRUE(manager.m_setFailed.empty());
    ASSERT_EQ(manager.m_mapMerged.count(target), 1u);
    EXPECT_EQ(GetFileSize64(target), static_cast<int64_t>(kSize));
    EXPECT_EQ(Sha256OfFile(m_dir.File("big.bin")), Sha256OfFile(root.File("big.bin")));
    for (auto& s : segments) {
        EXPECT_FALSE(FileExists(s->GetPartPath()));
    }
}

// Files of the bounded-start tests: one small file per segment, so that the
// server's log tells the segments apart.
struct _tagSmallFile {
    std::string path;
    std::string target;
    std::string bytes;
};

std::vector<_tagSmallFile> SmallFiles(CFaultServer& server, const CTempDir& dir, int count, uint32_t size)
{
    std::vector<_tagSmallFile> files;
    for (int i = 0; i < count; ++i) {
        const std::string name = "s" + std::to_string(i) + ".bin";
        server.AddPatternFile("/" + name, size, 100 + i);
        files.push_back({"/" + name, dir.File(name), PatternBytes(size, 100 + i)});
    }
    return files;
}

// True when no segment has left the idle state while one before it in the
// plan is still idle: segments start in plan order.
bool StartedInPlanOrder(const std::vector<std::shared_ptr<CDownloadFile>>& segments)
{
    bool idleSeen = false;
    for (const auto& s : segments) {
        const bool idle = s->GetState() == CDownloadFile::STATE_IDLE;
        if (!idle && idleSeen) {
            return false;
        }
        idleSeen = idleSeen || idle;
    }
    return true;
}

// With a bound of 3, ten slow transfers never run more than three at a time
// (the manager's count and the server's connections), start in plan order,
// the next starting as one ends however it ends, and all of them complete.
TEST_F(DownloadManagerTest, BoundedStartKeepsTheBoundAndThePlanOrder)
{
    constexpr uint32_t kBound = 3;
    constexpr uint32_t kSize = 60000;
    struct {
        const char* name;
        int failing;  // the first segments of the plan give up (404 on every attempt)
    } const cases[] = {
        {"every transfer finishes", 0},
        {"the first two give up", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFaultServer server;
        ASSERT_TRUE(server.Start());
        CTempDir dir;
        const auto files = SmallFiles(server, dir, 10, kSize);
        CTestManager manager;
        manager.SetTransferBound(kBound);
        std::vector<std::shared_ptr<CDownloadFile>> segments;
        for (size_t i = 0; i < files.size(); ++i) {
            server.SetStandingFault(files[i].path, static_cast<int>(i) < c.failing
                                                       ? _tagFault::Status(404).OnlyFor("GET")
                                                       : _tagFault::Slow(200000).OnlyFor("GET"));
            for (auto& s : Cut(server.Url(files[i].path), files[i].target, kSize, kSize)) {
                segments.push_back(s);
                manager.AddSegment(s);
            }
        }
        manager.StartAll();
        manager.Begin();
        size_t mostRunning = 0;
        bool ordered = true;
        const bool ended = WaitUntil(
            [&] {
                mostRunning = std::max(mostRunning, manager.RunningSegments());
                ordered = ordered && StartedInPlanOrder(segments);
                size_t done = 0;
                for (const auto& s : segments) {
                    done += s->IsFinished();
                }
                std::lock_guard<std::mutex> lock(manager.m_mtx);
                return done + manager.m_vecCodes.size() == segments.size();
            },
            60000, 2);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ordered);
        EXPECT_LE(mostRunning, kBound);
        // The slow transfers overlap: the bound is used, not just kept.
        EXPECT_EQ(server.PeakOpenConnections(), kBound);
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(static_cast<int>(i) >= c.failing, segments[i]->IsFinished()) << i;
        }
        {
            std::lock_guard<std::mutex> lock(manager.m_mtx);
            EXPECT_EQ(manager.m_vecCodes, std::vector<int>(c.failing, CURLE_HTTP_RETURNED_ERROR));
        }
        EXPECT_TRUE(WaitUntil([&] { return manager.RunningSegments() == 0; }));
        EXPECT_EQ(manager.WaitingSegments(), 0u);
        // With every transfer done the parts became the files; otherwise no
        // merge starts and the parts stay.
        if (c.failing == 0) {
            ASSERT_TRUE(manager.WaitMerged());
        }
        for (size_t i = static_cast<size_t>(c.failing); i < files.size(); ++i) {
            const std::string where =
                c.failing == 0 ? files[i].target : WideToUtf8(segments[i]->GetPartPath());
            EXPECT_EQ(ReadFileBytes(where), files[i].bytes) << i;
        }
        EXPECT_EQ(manager.IsMergeStarted(), c.failing == 0);
        manager.StopAll();
        manager.WaitStopAll();
    }
}

// A stop empties the queue: segments still waiting never start, and a later
// start-all queues them again, in plan order, up to the bound.
TEST_F(DownloadManagerTest, StopAllEmptiesTheQueue)
{
    constexpr uint32_t kSize = 50000;
    CFaultServer server;
    ASSERT_TRUE(server.Start());
    const auto files = SmallFiles(server, m_dir, 6, kSize);
    CTestManager manager;
    manager.SetTransferBound(2);
    std::vector<std::shared_ptr<CDownloadFile>> segments;
    for (const auto& f : files) {
        server.SetStandingFault(f.path, _tagFault::Stall(60000, 1000).OnlyFor("GET"));
        for (auto& s : Cut(server.Url(f.path), f.target, kSize, kSize)) {
            segments.push_back(s);
            manager.AddSegment(s);
        }
    }
    manager.StartAll();
    manager.Begin();
    ASSERT_TRUE(WaitUntil([&] { return manager.RunningSegments() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return segments[0]->GetReceived() > 0 && segments[1]->GetReceived() > 0; }));
    EXPECT_EQ(manager.WaitingSegments(), 4u);
    manager.StopAll();
    manager.WaitStopAll();
    EXPECT_EQ(manager.RunningSegments(), 0u);
    EXPECT_EQ(manager.WaitingSegments(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t gets = 0;
    for (const auto& r : server.Requests()) {
        gets += r.strMethod == "GET";
    }
    EXPECT_EQ(gets, 2u);
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i]->GetState(), i < 2 ? CDownloadFile::STATE_STOPPED : CDownloadFile::STATE_IDLE)
            << i;
    }

    for (const auto& f : files) {
        server.ClearFaults(f.path);
    }
    manager.StartAll();
    ASSERT_TRUE(manager.WaitMerged());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(ReadFileBytes(files[i].target), files[i].bytes) << i;
    }
}

// Many silent transfers stop together: every stop is requested before the
// first join, so the whole stop takes about one progress period, not one per
// segment (64 of them would take half a minute one after another).
TEST_F(DownloadManagerTest, StopOfManySilentTransfersIsQuick)
{
    constexpr int kSegments = 64;
    constexpr uint32_t kSize = 64 * 1000;
    struct {
        const char* name;
        void (*stop)(CTestManager&);
    } const cases[] = {
        {"StopAll",
         [](CTestManager& m) {
             m.StopAll();
             m.WaitStopAll();
         }},
        {"StopAllNow", [](CTestManager& m) { m.StopAllNow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFaultServer server;
        ASSERT_TRUE(server.Start());
        server.AddPatternFile("/silent.bin", kSize, 8);
        // Each answer sends 500 bytes, then nothing.
        server.SetStandingFault("/silent.bin", _tagFault::Stall(120000, 500).OnlyFor("GET"));
        CTempDir dir;
        CTestManager manager;
        manager.SetTransferBound(kSegments);
        const auto segments =
            Cut(server.Url("/silent.bin"), dir.File("silent.bin"), kSize, kSize / kSegments);
        ASSERT_EQ(segments.size(), static_cast<size_t>(kSegments));
        for (auto& s : segments) {
            manager.AddSegment(s);
        }
        manager.StartAll();
        manager.Begin();
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& s : segments) {
                    if (s->GetReceived() < 500) {
                        return false;
                    }
                }
                return true;
            },
            // Only the set-up waits here (64 connections answered by the
            // fault server's threads; slow under wine on a busy machine); the
            // stop below is what is timed.
            120000));
        const auto before = std::chrono::steady_clock::now();
        c.stop(manager);
        const auto took = std::chrono::steady_clock::now() - before;
        EXPECT_LT(took, std::chrono::seconds(6));
        for (const auto& s : segments) {
            EXPECT_EQ(s->GetState(), CDownloadFile::STATE_STOPPED);
            EXPECT_EQ(GetFileSize64(s->GetPartPath()), 500);
        }
        EXPECT_EQ(manager.RunningSegments(), 0u);
    }
}

}  // namespace
