// Segment transfers against the fault-injecting server: ranges, resumption
// from the part file, attempts and give-up, stalls and slow links, files that
// change on the server, stop and restart. (Part files that vanish while held
// open, which only Linux allows: posix/DownloadFileVanishTest.cpp.)
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "DownloadFileFixture.h"
#include "SegmentWatcher.h"
#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/HttpTransfer.h"
#include "support/FaultServer.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

// A part path that cannot be written (a dangling link, a folder in its place)
// must end in the error handler, never in a segment that passes for finished
// with nothing on disk. The segment is shorter than one block, the case where
// the refused write used to look like the segment's normal end.
void DownloadFileTest::ExpectUnwritablePartGivesUp(const std::function<bool(const std::string& part)>& block)
{
    constexpr uint32_t kSize = 1000;
    m_server.AddPatternFile("/small.bin", kSize, kSeed);
    auto segment = MakeSegment("/small.bin", 0, kSize, kSize);
    ASSERT_TRUE(block(Part(*segment)));
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 0);
    ASSERT_EQ(watcher.Errors().size(), 1u);
    EXPECT_EQ(watcher.Errors()[0], CURLE_WRITE_ERROR);
    EXPECT_FALSE(segment->IsFinished());
    segment->Stop();
}

namespace {

TEST_F(DownloadFileTest, SegmentsHoldTheirSlicesIncludingAShortTail)
{
    constexpr uint32_t kSize = 800003;
    constexpr uint32_t kSegment = 400000;
    m_server.AddPatternFile("/f.bin", kSize, kSeed);
    const std::string whole = PatternBytes(kSize, kSeed);
    std::vector<std::shared_ptr<CDownloadFile>> segments;
    std::vector<std::unique_ptr<CSegmentWatcher>> watchers;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t length = i < 2 ? kSegment : kSize - 2 * kSegment;
        segments.push_back(MakeSegment("/f.bin", i * kSegment, length, kSegment));
        watchers.push_back(std::make_unique<CSegmentWatcher>());
        watchers.back()->Attach(*segments.back());
        ASSERT_TRUE(segments.back()->Start());
    }
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(watchers[i]->WaitDone());
        EXPECT_EQ(watchers[i]->Finished(), 1);
        EXPECT_TRUE(watchers[i]->Errors().empty());
        EXPECT_TRUE(segments[i]->IsFinished());
        EXPECT_EQ(ReadFileBytes(Part(*segments[i])), whole.substr(i * kSegment, segments[i]->GetLength()))
            << i;
        double percent = 0.0;
        double speed = 0.0;
        uint32_t bytes = 0;
        segments[i]->GetProgress(percent, speed, bytes);
        EXPECT_DOUBLE_EQ(percent, 100.0 * segments[i]->GetLength() / kSize);
        EXPECT_EQ(bytes, segments[i]->GetLength());
        EXPECT_EQ(speed, 0.0);
        if (watchers[i]->ProgressCount() > 0) {
            const _tagDownloadInfo info = watchers[i]->LastProgress();
            EXPECT_EQ(info.segment, static_cast<int32_t>(i));
            EXPECT_EQ(info.kind, 0);
            EXPECT_EQ(info.url, m_server.Url("/f.bin"));
            EXPECT_GE(info.percent, 0.0);
            EXPECT_LE(info.percent, 100.0);
        }
        EXPECT_FALSE(segments[i]->Start());  // finished is final
    }
    std::set<std::string> ranges;
    for (const auto& r : m_server.Requests()) {
        if (r.strMethod == "GET") {
            ranges.insert(r.strRange);
        }
    }
    EXPECT_EQ(ranges, (std::set<std::string>{"", "bytes=400000-", "bytes=800000-"}));
}

// A transfer that ends early in any of these ways resumes from the part file.
TEST_F(DownloadFileTest, ResumesFromThePartFileAfterAnEarlyEnd)
{
    constexpr uint32_t kSize = 3000000;
    struct {
        const char* name;
        _tagFault fault;
    } cases[] = {
        {"close with length", _tagFault::CloseAfterBytes(700000)},
        {"close without length",
         [] {
             _tagFault f = _tagFault::OmitContentLength();
             f.nCloseAfterBytes = 700000;
             return f;
         }()},
        {"stall past the time limit", _tagFault::Stall(20000, 700000)},
    };
    SetSegmentTimeouts(2, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearRequests();
        m_server.AddPatternFile("/r.bin", kSize, kSeed);
        _tagFault fault = c.fault;
        m_server.AddFault("/r.bin", fault.OnlyFor("GET"));
        // Second half of the file: the resumed request must add the part's size.
        auto segment = MakeSegment("/r.bin", 1000000, 2000000, 1000000, c.name);
        CSegmentWatcher watcher;
        watcher.Attach(*segment);
        ASSERT_TRUE(segment->Start());
        ASSERT_TRUE(watcher.WaitDone());
        EXPECT_EQ(watcher.Finished(), 1);
        EXPECT_TRUE(watcher.Errors().empty());
        EXPECT_EQ(ReadFileBytes(Part(*segment)), PatternBytes(kSize, kSeed).substr(1000000, 2000000));
        std::vector<std::string> ranges;
        for (const auto& r : m_server.Requests()) {
            if (r.strMethod == "GET") {
                ranges.push_back(r.strRange);
            }
        }
        ASSERT_GE(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "bytes=1000000-");
        EXPECT_EQ(ranges[1], "bytes=1700000-");
        segment->Stop();
    }
}

TEST_F(DownloadFileTest, ExistingPartSetsTheResumePosition)
{
    // Index 3 of a 5 000 000-byte plan with 1000 bytes on disk starts at 15 001 000.
    constexpr uint32_t kSize = 20000000;
    m_server.AddPatternFile("/big.bin", kSize, kSeed);
    auto segment = MakeSegment("/big.bin", 15000000, 5000000, 5000000);
    const std::string whole = PatternBytes(kSize, kSeed);
    ASSERT_TRUE(WriteFileBytes(Part(*segment), whole.substr(15000000, 1000)));
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_EQ(ReadFileBytes(Part(*segment)), whole.substr(15000000, 5000000));
    ASSERT_EQ(m_server.CountRequests("/big.bin", "GET"), 1u);
    for (const auto& r : m_server.Requests()) {
        if (r.strMethod == "GET") {
            EXPECT_EQ(r.strRange, "bytes=15001000-");
        }
    }
}

TEST_F(DownloadFileTest, CompletePartFileNeedsNoRequest)
{
    m_server.AddPatternFile("/c.bin", 5000, kSeed);
    auto segment = MakeSegment("/c.bin", 0, 5000, 5000);
    ASSERT_TRUE(WriteFileBytes(Part(*segment), PatternBytes(5000, kSeed)));
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_TRUE(segment->IsFinished());
    EXPECT_EQ(m_server.CountRequests("/c.bin", "GET"), 0u);
}

// Failures that never end: three attempts, then one error notification with
// the last libcurl code, and no byte of an error answer in the part file.
TEST_F(DownloadFileTest, ThreeFailedAttemptsReachTheErrorHandler)
{
    struct {
        const char* name;
        _tagFault fault;
        uint32_t offset;
        int code;
        size_t gets;
        bool replan;  // only a new plan can mend it
    } cases[] = {
        {"404 on the segment", _tagFault::Status(404).OnlyFor("GET"), 0, CURLE_HTTP_RETURNED_ERROR, 3, false},
        {"500 on the segment", _tagFault::Status(500).OnlyFor("GET"), 1000, CURLE_HTTP_RETURNED_ERROR, 3,
         false},
        {"range ignored", _tagFault::IgnoreRange().OnlyFor("GET"), 1000, CURLE_RANGE_ERROR, 3, true},
        {"no size from the probe", _tagFault::OmitContentLength().OnlyFor("HEAD"), 0, CURLE_FAILED_INIT, 0,
         false},
        {"404 on the probe", _tagFault::Status(404).OnlyFor("HEAD"), 0, CURLE_FAILED_INIT, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearRequests();
        m_server.AddPatternFile("/e.bin", 4000, kSeed);
        m_server.SetStandingFault("/e.bin", c.fault);
        auto segment = MakeSegment("/e.bin", c.offset, 1000, 1000, c.name);
        CSegmentWatcher watcher;
        watcher.Attach(*segment);
        ASSERT_TRUE(segment->Start());
        ASSERT_TRUE(watcher.WaitDone());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // no late second notification
        EXPECT_EQ(watcher.Errors(), std::vector<int>{c.code});
        EXPECT_EQ(watcher.Finished(), 0);
        EXPECT_FALSE(segment->IsFinished());
        EXPECT_EQ(m_server.CountRequests("/e.bin", "GET"), c.gets);
        EXPECT_EQ(GetFileSize64(segment->GetPartPath()), 0);
        EXPECT_EQ(segment->NeedsReplan(), c.replan);
        m_server.ClearFaults("/e.bin");
        EXPECT_TRUE(segment->Stop());
        // A retry after the server recovered completes the segment.
        CSegmentWatcher retry;
        retry.Attach(*segment);
        ASSERT_TRUE(segment->Start());
        ASSERT_TRUE(retry.WaitDone());
        EXPECT_EQ(retry.Finished(), 1);
        EXPECT_EQ(ReadFileBytes(Part(*segment)), PatternBytes(4000, kSeed).substr(c.offset, 1000));
    }
}

TEST_F(DownloadFileTest, RemoteFileShorterThanPlannedGivesUp)
{
    // The plan says 4000 bytes, the server now has 2500: the tail can never come.
    m_server.AddPatternFile("/short.bin", 2500, kSeed);
    auto segment = MakeSegment("/short.bin", 2000, 2000, 2000);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 0);
    ASSERT_EQ(watcher.Errors().size(), 1u);
    EXPECT_NE(watcher.Errors()[0], 0);
    EXPECT_FALSE(segment->IsFinished());
}

TEST_F(DownloadFileTest, RedirectIsFollowed)
{
    m_server.AddPatternFile("/real.bin", 100000, kSeed);
    m_server.SetStandingFault("/link.bin", _tagFault::Redirect("/real.bin"));
    auto segment = MakeSegment("/link.bin", 50000, 50000, 50000);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_EQ(ReadFileBytes(Part(*segment)), PatternBytes(100000, kSeed).substr(50000));
}

TEST_F(DownloadFileTest, StopKeepsThePartAndStartResumes)
{
    constexpr uint32_t kSize = 2000000;
    m_server.AddPatternFile("/s.bin", kSize, kSeed);
    m_server.SetStandingFault("/s.bin", _tagFault::Slow(400000).OnlyFor("GET"));
    auto segment = MakeSegment("/s.bin", 0, kSize, kSize);
    EXPECT_FALSE(segment->Stop());  // never started
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(WaitUntil([&] { return segment->GetReceived() >= 100000u; }));
    EXPECT_TRUE(segment->Stop());
    EXPECT_EQ(segment->GetState(), CDownloadFile::STATE_STOPPED);
    EXPECT_FALSE(segment->Stop());  // already joined
    const int64_t kept = GetFileSize64(segment->GetPartPath());
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kSize);
    EXPECT_EQ(watcher.Finished(), 0);

    m_server.ClearFaults("/s.bin");
    m_server.ClearRequests();
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_EQ(ReadFileBytes(Part(*segment)), PatternBytes(kSize, kSeed));
    const auto requests = m_server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().strRange, "bytes=" + std::to_string(kept) + "-");
}

// A connection that stalls sends no data, so the refusal in the data callback
// never comes: Stop must still end the attempt within a few seconds, not after
// the 180 s limit of an attempt (closing the window waits for this).
TEST_F(DownloadFileTest, StopEndsAStalledTransferPromptly)
{
    constexpr uint32_t kSize = 2000000;
    m_server.AddPatternFile("/stall.bin", kSize, kSeed);
    m_server.SetStandingFault("/stall.bin", _tagFault::Stall(120000, 300000).OnlyFor("GET"));
    auto segment = MakeSegment("/stall.bin", 0, kSize, kSize, "stall.bin");
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(WaitUntil([&] { return segment->GetReceived() >= 300000u; }));
    ASSERT_EQ(segment->GetReceived(), 300000u);  // now waiting inside the stall
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(segment->Stop());
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(segment->GetState(), CDownloadFile::STATE_STOPPED);
    EXPECT_EQ(GetFileSize64(segment->GetPartPath()), 300000);
    EXPECT_EQ(watcher.Finished(), 0);
}

TEST_F(DownloadFileTest, PartPathThatIsAFolderGivesUp)
{
    ExpectUnwritablePartGivesUp([](const std::string& part) { return MakeDirectory(part); });
}

TEST_F(DownloadFileTest, PartPathThatIsADanglingLinkGivesUp)
{
    const std::string link = m_dir.File("probe-link");
    if (!MakeSymbolicLink(m_dir.File("missing-folder"), link)) {
        GTEST_SKIP() << "this process cannot make symbolic links here (wine makes none)";
    }
    ExpectUnwritablePartGivesUp([this](const std::string& part) {
        return MakeSymbolicLink(m_dir.File("missing-folder") + "/x", part);
    });
}

// Starting a segment that is already downloading changes nothing and returns
// at once; it must not wait for the running transfer to end.
TEST_F(DownloadFileTest, StartOnARunningSegmentReturnsAtOnce)
{
    constexpr uint32_t kSize = 2000000;
    m_server.AddPatternFile("/run.bin", kSize, kSeed);
    m_server.SetStandingFault("/run.bin", _tagFault::Slow(200000).OnlyFor("GET"));
    auto segment = MakeSegment("/run.bin", 0, kSize, kSize, "run.bin");
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(WaitUntil([&] { return segment->GetReceived() > 0; }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(segment->Start());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(segment->GetState(), CDownloadFile::STATE_RUNNING);
    EXPECT_TRUE(segment->Stop());
    EXPECT_EQ(watcher.Finished(), 0);
    EXPECT_TRUE(watcher.Errors().empty());
}

// A slow link is progress: an attempt that keeps receiving runs as long as
// it needs, however far past the stall limit that is.
TEST_F(DownloadFileTest, SlowLinkCompletesPastTheStallLimit)
{
    constexpr uint32_t kSize = 400 * 1024;
    m_server.AddPatternFile("/slow.bin", kSize, kSeed);
    m_server.SetStandingFault("/slow.bin", _tagFault::Slow(100 * 1024).OnlyFor("GET"));
    SetSegmentTimeouts(1, 2);
    auto segment = MakeSegment("/slow.bin", 0, kSize, kSize, "slow.bin");
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));  // well past 1 s
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_TRUE(watcher.Errors().empty());
    EXPECT_EQ(m_server.CountRequests("/slow.bin", "GET"), 1u);  // one attempt, never cut
    EXPECT_EQ(ReadFileBytes(Part(*segment)), PatternBytes(kSize, kSeed));
}

// A server that falls silent: each attempt ends within about a second of
// the stall limit (libcurl's own low-speed check would take some five
// seconds more) with code 28, and the third gives up.
TEST_F(DownloadFileTest, SilentServerEndsAfterTheStallLimit)
{
    constexpr uint32_t kSize = 20000;
    struct {
        const char* name;
        int64_t silentFrom;  // body byte the silence begins at (-1: before the answer)
        int64_t kept;        // what the part holds after the give-up
    } const cases[] = {
        {"silent before the answer", -1, 0},
        {"silent after 2000 bytes of each answer", 2000, 6000},
    };
    SetSegmentTimeouts(1, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearRequests();
        m_server.AddPatternFile("/silent.bin", kSize, kSeed);
        m_server.SetStandingFault("/silent.bin", _tagFault::Stall(60000, c.silentFrom).OnlyFor("GET"));
        auto segment = MakeSegment("/silent.bin", 0, kSize, kSize, c.name);
        CSegmentWatcher watcher;
        watcher.Attach(*segment);
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(segment->Start());
        ASSERT_TRUE(watcher.WaitDone(30));
        const auto waited = std::chrono::steady_clock::now() - before;
        // Three attempts of the 1 s limit, each at most about a second late.
        EXPECT_GE(waited, std::chrono::seconds(3));
        EXPECT_LT(waited, std::chrono::milliseconds(7500));
        EXPECT_EQ(watcher.Errors(), std::vector<int>{CURLE_OPERATION_TIMEDOUT});
        EXPECT_EQ(watcher.Finished(), 0);
        EXPECT_EQ(m_server.CountRequests("/silent.bin", "GET"), 3u);
        EXPECT_EQ(GetFileSize64(segment->GetPartPath()), c.kept);
        EXPECT_FALSE(segment->NeedsReplan());
        segment->Stop();
    }
}

// The file on the server changes between the probe (the plan's size and time)
// and the download. Whatever the change, every attempt is refused before a
// byte is written: the part keeps what it had, nothing passes for finished.
TEST_F(DownloadFileTest, FileChangedAfterTheProbeIsRefused)
{
    constexpr uint32_t kSize = 600000;
    constexpr time_t kProbed = 1700000000;
    const std::string original = PatternBytes(kSize, kSeed);
    struct {
        const char* name;
        uint32_t newSize;
        uint64_t newSeed;
        time_t newTime;
    } const changes[] = {
        {"grown, same time", kSize + 5000, kSeed, kProbed},
        {"shrunk, same time", kSize - 5000, kSeed, kProbed},
        {"replaced, same size", kSize, kSeed + 1, kProbed + 60},
        {"grown and new time", kSize + 5000, kSeed + 1, kProbed + 60},
    };
    struct {
        const char* name;
        uint32_t offset;
        uint32_t onDisk;  // bytes of the old file already in the part
    } const segments[] = {
        {"whole-file answer", 0, 0},
        {"range after a partial part", 0, 100000},
        {"range of a later segment", 300000, 0},
    };
    for (const auto& change : changes) {
        for (const auto& seg : segments) {
            SCOPED_TRACE(std::string(change.name) + ", " + seg.name);
            const std::string name = std::string("c") + std::to_string(&change - changes) +
                                     std::to_string(&seg - segments) + ".bin";
            m_server.ClearRequests();
            m_server.AddPatternFile("/c.bin", change.newSize, change.newSeed, change.newTime);
            auto segment = MakeSegment("/c.bin", seg.offset, 300000, 300000, name);
            segment->SetRemoteFile(kSize, kProbed);
            const std::string head = original.substr(seg.offset, seg.onDisk);
            ASSERT_TRUE(WriteFileBytes(Part(*segment), head));
            CSegmentWatcher watcher;
            watcher.Attach(*segment);
            ASSERT_TRUE(segment->Start());
            ASSERT_TRUE(watcher.WaitDone());
            EXPECT_EQ(watcher.Finished(), 0);
            EXPECT_EQ(watcher.Errors().size(), 1u);
            EXPECT_FALSE(segment->IsFinished());
            EXPECT_TRUE(segment->NeedsReplan());
            EXPECT_EQ(ReadFileBytes(Part(*segment)), head);
            EXPECT_EQ(m_server.CountRequests("/c.bin", "HEAD"), 0u);  // the plan's probe is used
            for (const auto& r : m_server.Requests()) {
                if (r.strMethod == "GET" && !r.strRange.empty()) {
                    EXPECT_EQ(r.strIfRange, "Tue, 14 Nov 2023 22:13:20 GMT");
                }
            }
            segment->Stop();
        }
    }

    // The file as probed downloads with the same requests.
    m_server.AddPatternFile("/c.bin", kSize, kSeed, kProbed);
    auto segment = MakeSegment("/c.bin", 300000, 300000, 300000, "same.bin");
    segment->SetRemoteFile(kSize, kProbed);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 1);
    EXPECT_FALSE(segment->NeedsReplan());
    EXPECT_EQ(ReadFileBytes(Part(*segment)), original.substr(300000));
}

// Without a server time there is no If-Range to send; a range of a file of
// another size is still told by its Content-Range and refused.
TEST_F(DownloadFileTest, RangeOfAnotherFileIsRefused)
{
    constexpr uint32_t kSize = 200000;
    m_server.AddPatternFile("/other.bin", kSize + 1, kSeed, -1);  // no Last-Modified at all
    auto segment = MakeSegment("/other.bin", 100000, 100000, 100000, "other.bin");
    segment->SetRemoteFile(kSize, 0);
    CSegmentWatcher watcher;
    watcher.Attach(*segment);
    ASSERT_TRUE(segment->Start());
    ASSERT_TRUE(watcher.WaitDone());
    EXPECT_EQ(watcher.Finished(), 0);
    EXPECT_EQ(watcher.Errors(), std::vector<int>{CURLE_WRITE_ERROR});
    EXPECT_EQ(GetFileSize64(segment->GetPartPath()), 0);
    for (const auto& r : m_server.Requests()) {
        EXPECT_EQ(r.strIfRange, "");  // no time known: no If-Range
    }
}

// A part path that does not fit is never cut to fit: the segment refuses to
// run and deletes nothing.
TEST_F(DownloadFileTest, PartPathThatDoesNotFitIsRefused)
{
    const std::wstring target = Utf8ToWide(m_dir.Path()) + L"/" + std::wstring(255, L'n');
    CDownloadFile segment(m_server.Url("/x.bin"), target);
    EXPECT_FALSE(segment.SetRange(0, 1000, 1000));
    EXPECT_TRUE(segment.GetPartPath().empty());
    EXPECT_FALSE(segment.Start());
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

}  // namespace
