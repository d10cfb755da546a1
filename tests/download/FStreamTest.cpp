// Merge worker (rename, ordered append, failures and size checks) and the
// head-of-file reader. (The append through a scripted kernel copy:
// posix/FStreamKernelCopyTest.cpp.)
#include "download/FStream.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "FStreamMerge.h"
#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

TEST_F(FStreamTest, AppendsPartsInOrderAndDeletesThem)
{
    const std::string target = m_dir.File("setup.exe");
    CFStream::MergeJobs jobs;
    const std::string whole = WriteParts(target, {100000, 3, 250000}, jobs);
    const _tagOutcome outcome = Merge(m_stream, jobs, {{W(target), whole.size()}});
    EXPECT_EQ(ReadFileBytes(target), whole);
    ASSERT_EQ(outcome.merged.size(), 1u);
    EXPECT_EQ(outcome.merged.at(W(target)), W(target + "_2"));
    EXPECT_TRUE(outcome.failed.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(FileExists(W(target + "_" + std::to_string(i))));
    }
}

// The old target is longer than the new 5000 bytes, so any leftover tail of it would fail the
// comparison; no size map is passed, so no size check applies here.
TEST_F(FStreamTest, LonePartIsRenamedOverAnOldTarget)
{
    const std::string target = m_dir.File("setup.exe");
    ASSERT_TRUE(WriteFileBytes(target, "old content that is longer than the new one"));
    CFStream::MergeJobs jobs;
    const std::string whole = WriteParts(target, {5000}, jobs);
    const _tagOutcome outcome = Merge(m_stream, jobs);
    EXPECT_EQ(ReadFileBytes(target), whole);
    EXPECT_FALSE(FileExists(W(target + "_0")));
    EXPECT_EQ(outcome.merged.count(W(target)), 1u);
}

TEST_F(FStreamTest, MissingMiddlePartFailsTheTargetAndStops)
{
    const std::string first = m_dir.File("a.exe");  // merged before the failure
    const std::string broken = m_dir.File("b.exe");
    const std::string later = m_dir.File("c.exe");  // never reached
    CFStream::MergeJobs jobs;
    const std::string wholeA = WriteParts(first, {10, 20}, jobs);
    WriteParts(broken, {10, 20, 30}, jobs);
    WriteParts(later, {5, 5}, jobs);
    // With part "_1" removed, the test expects "a.exe" to merge whole, then "b.exe" to fail and
    // "c.exe" to be listed as failed without its parts being touched.
    ASSERT_TRUE(RemoveFile(W(broken + "_1")));

    const _tagOutcome outcome = Merge(m_stream, jobs);
    EXPECT_EQ(outcome.merged.size(), 1u);
    EXPECT_EQ(ReadFileBytes(first), wholeA);
    EXPECT_EQ(outcome.failed, (CFStream::FailedSet{W(broken), W(later)}));
    EXPECT_FALSE(FileExists(W(broken)));  // no partial file left to pass for the download
    // The later part "_2" is still on disk, so the merge stopped at the gap rather than appending
    // past it.
    EXPECT_TRUE(FileExists(W(broken + "_2")));
    EXPECT_TRUE(FileExists(W(later + "_0")));
}

TEST_F(FStreamTest, WrongSizeIsAFailure)
{
    const std::string multi = m_dir.File("m.exe");
    const std::string single = m_dir.File("s.exe");
    CFStream::MergeJobs jobs;
    WriteParts(multi, {10, 10}, jobs);
    WriteParts(single, {10}, jobs);
    // Each expected size is one byte off the 20 and 10 bytes written, so the check fails both for
    // the two-part append and for the lone-part rename.
    const _tagOutcome outcome = Merge(m_stream, jobs, {{W(multi), 21}, {W(single), 9}});
    EXPECT_TRUE(outcome.merged.empty());
    EXPECT_EQ(outcome.failed.size(), 2u);
    EXPECT_FALSE(FileExists(W(multi)));
    EXPECT_FALSE(FileExists(W(single)));
}

TEST_F(FStreamTest, RunsAgainAfterAnEarlierMerge)
{
    CFStream::MergeJobs first;
    const std::string a = m_dir.File("a.exe");
    const std::string wholeA = WriteParts(a, {3, 4}, first);
    // The first outcome is ignored; reusing the same stream shows that Start works again after
    // Join.
    Merge(m_stream, first);
    CFStream::MergeJobs second;
    const std::string b = m_dir.File("b.exe");
    const std::string wholeB = WriteParts(b, {5, 6}, second);
    const _tagOutcome outcome = Merge(m_stream, second);
    EXPECT_EQ(outcome.merged.size(), 1u);  // the first completion was disconnected
    EXPECT_EQ(ReadFileBytes(b), wholeB);
}
TEST_F(FStreamTest, ReaderReturnsTheHeadCutAtNul)
{
    CFStream reader;
    std::string text = "unchanged";
    // ReadHead before any OpenRead reports 0 bytes.
    EXPECT_EQ(reader.ReadHead(text), 0u);
    EXPECT_FALSE(reader.OpenRead(m_dir.File("missing.txt")));

    const std::string file = m_dir.File("progress.txt");
    ASSERT_TRUE(WriteFileBytes(file, std::string(200, '7')));
    ASSERT_TRUE(reader.OpenRead(file));
    EXPECT_TRUE(reader.IsOpen());
    // A 200-byte file gives 128 bytes, so the head is capped at 128.
    EXPECT_EQ(reader.ReadHead(text), 128u);
    EXPECT_EQ(text, std::string(128, '7'));

    ASSERT_TRUE(WriteFileBytes(file, std::string("45\0garbage", 10)));
    ASSERT_TRUE(reader.OpenRead(file));
    // OpenRead is called on a reader that is already open. The count is the 10 bytes read, while
    // the text stops at the first NUL.
    EXPECT_EQ(reader.ReadHead(text), 10u);
    EXPECT_EQ(text, "45");
    // After CloseRead, IsOpen reports false.
    reader.CloseRead();
    EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
