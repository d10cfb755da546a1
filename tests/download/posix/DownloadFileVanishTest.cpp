// A part file that vanishes while its segment holds it open, deleted or
// renamed over, as Linux allows for open files (Windows refuses both while
// the file is open without delete sharing).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DownloadFileFixture.h"
#include "SegmentWatcher.h"
#include "core/FileUtils.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

// A part file that vanishes while the segment holds it open (deleted, or
// another file renamed over it) is no finished segment: the bytes went into
// a file nobody can read. The segment gives up at once with code 23 and asks
// for a new plan, whether it sees the loss at the end of the transfer or at
// the start of its next attempt; whatever now stands at the path is left.
TEST_F(DownloadFileTest, PartFileThatVanishesIsNoFinishedSegment)
{
    constexpr uint32_t kSize = 400000;
    struct {
        const char* name;
        _tagFault fault;
        bool replace;  // else deleted
    } const cases[] = {
        {"deleted while receiving", _tagFault::Slow(200000).OnlyFor("GET"), false},
        {"replaced while receiving", _tagFault::Slow(200000).OnlyFor("GET"), true},
        // The first attempt falls silent after 100000 bytes and ends at the
        // stall limit; the next one finds the part gone before its request.
        {"deleted between attempts", _tagFault::Stall(20000, 100000).OnlyFor("GET"), false},
    };
    SetSegmentTimeouts(1, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.ClearRequests();
        m_server.AddPatternFile("/v.bin", kSize, kSeed);
        m_server.AddFault("/v.bin", c.fault);
        auto segment = MakeSegment("/v.bin", 0, kSize, kSize, c.name);
        CSegmentWatcher watcher;
        watcher.Attach(*segment);
        ASSERT_TRUE(segment->Start());
        ASSERT_TRUE(WaitUntil([&] { return GetFileSize64(segment->GetPartPath()) >= 100000; }));
        const std::string part = Part(*segment);
        if (c.replace) {
            ASSERT_TRUE(WriteFileBytes(part + ".new", "another file"));
            ASSERT_EQ(0, std::rename((part + ".new").c_str(), part.c_str()));
        } else {
            ASSERT_EQ(0, ::unlink(part.c_str()));
        }
        ASSERT_TRUE(watcher.WaitDone(30));
        EXPECT_EQ(watcher.Finished(), 0);
        EXPECT_EQ(watcher.Errors(), std::vector<int>{CURLE_WRITE_ERROR});
        EXPECT_FALSE(segment->IsFinished());
        EXPECT_TRUE(segment->NeedsReplan());
        EXPECT_EQ(m_server.CountRequests("/v.bin", "GET"), 1u);
        if (c.replace) {
            EXPECT_EQ(ReadFileBytes(part), "another file");
        } else {
            EXPECT_FALSE(FileExists(segment->GetPartPath()));
        }
        segment->Stop();
    }
}

}  // namespace
