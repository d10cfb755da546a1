// Merge worker (rename, ordered append by the kernel or through the buffer
// where the kernel refuses, failures and size checks) and the head-of-file
// reader.
#include "download/FStream.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/KernelCopyScript.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

struct _tagOutcome {
    CFStream::MergeMap merged;
    CFStream::FailedSet failed;
};

// Runs one merge and waits for its completion.
_tagOutcome Merge(CFStream& stream, const CFStream::MergeJobs& jobs,
                  const std::map<std::wstring, uint64_t>& sizes = {})
{
    std::promise<_tagOutcome> done;
    stream.Start(
        jobs,
        [&done](const CFStream::MergeMap& merged, const CFStream::FailedSet& failed) {
            done.set_value({merged, failed});
        },
        sizes);
    _tagOutcome outcome = done.get_future().get();
    stream.Join();
    return outcome;
}

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

using Script = _tagCopyScript;

class FStreamTest : public ::testing::Test {
protected:
    // Writes parts holding consecutive slices of one pattern; returns the whole.
    std::string WriteParts(const std::string& target, const std::vector<size_t>& sizes,
                           CFStream::MergeJobs& jobs)
    {
        size_t total = 0;
        for (size_t s : sizes) {
            total += s;
        }
        const std::string whole = PatternBytes(total, 7);
        size_t offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string part = target + "_" + std::to_string(i);
            EXPECT_TRUE(WriteFileBytes(part, whole.substr(offset, sizes[i])));
            jobs.emplace(W(target), W(part));
            offset += sizes[i];
        }
        return whole;
    }
    CTempDir m_dir;
    CFStream m_stream;
};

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
    ASSERT_TRUE(RemoveFile(W(broken + "_1")));

    const _tagOutcome outcome = Merge(m_stream, jobs);
    EXPECT_EQ(outcome.merged.size(), 1u);
    EXPECT_EQ(ReadFileBytes(first), wholeA);
    EXPECT_EQ(outcome.failed, (CFStream::FailedSet{W(broken), W(later)}));
    EXPECT_FALSE(FileExists(W(broken)));  // no partial file left to pass for the download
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
    Merge(m_stream, first);
    CFStream::MergeJobs second;
    const std::string b = m_dir.File("b.exe");
    const std::string wholeB = WriteParts(b, {5, 6}, second);
    const _tagOutcome outcome = Merge(m_stream, second);
    EXPECT_EQ(outcome.merged.size(), 1u);  // the first completion was disconnected
    EXPECT_EQ(ReadFileBytes(b), wholeB);
}

TEST_F(FStreamTest, JoinsInOrderWhateverTheKernelDoes)
{
    // Part sizes that do not fall on pages, one part above the fallback buffer.
    const std::vector<size_t> sizesA = {100000, 3, 250001};
    const std::vector<size_t> sizesC = {4097, 1500000, 65536, 9};
    struct {
        const char* name;
        _tagCopyScript script;
    } const cases[] = {
        {"the system's copy", Script()},
        {"short steps", Script().StepsOf(40961)},
        {"interrupted steps", Script().StepsOf(262144).Interrupted()},
        {"refused at once", Script::FailAfter(0, EXDEV)},
        {"refused part-way", Script::FailAfter(777777, EOPNOTSUPP).StepsOf(65536)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string a = dir.File("a.exe");
        const std::string b = dir.File("b.exe");  // a lone part: renamed
        const std::string cc = dir.File("c.exe");
        CFStream::MergeJobs jobs;
        const std::string wholeA = WriteParts(a, sizesA, jobs);
        const std::string wholeB = WriteParts(b, {12345}, jobs);
        const std::string wholeC = WriteParts(cc, sizesC, jobs);
        CKernelCopyScript script(c.script);
        const _tagOutcome outcome =
            Merge(m_stream, jobs, {{W(a), wholeA.size()}, {W(b), wholeB.size()}, {W(cc), wholeC.size()}});
        EXPECT_TRUE(outcome.failed.empty());
        EXPECT_EQ(outcome.merged,
                  (CFStream::MergeMap{{W(a), W(a + "_2")}, {W(b), W(b + "_0")}, {W(cc), W(cc + "_3")}}));
        EXPECT_TRUE(ReadFileBytes(a) == wholeA);
        EXPECT_TRUE(ReadFileBytes(b) == wholeB);
        EXPECT_TRUE(ReadFileBytes(cc) == wholeC);
        for (const auto& job : jobs) {
            EXPECT_FALSE(FileExists(job.second)) << WideToUtf8(job.second);
        }
        // Only the parts after the first are copied; the first ones are renamed.
        EXPECT_EQ(script.Trace().bFailed, c.script.nError != 0);
        if (c.script.nError == 0) {
            int64_t appended = 0;
            for (const auto* sizes : {&sizesA, &sizesC}) {
                appended += std::accumulate(sizes->begin() + 1, sizes->end(), int64_t(0));
            }
            EXPECT_EQ(script.Trace().nCopied, appended);
        }
    }
}

TEST_F(FStreamTest, AFailedOrShortCopyFailsTheTargetAndStops)
{
    // b.exe's parts: _1 is copied from byte 0 to 300000 of the kernel's count,
    // _2 from 300000 to 1000000.
    struct {
        const char* name;
        _tagCopyScript script;
        bool copiedFirst;  // b.exe_1 was appended (and so deleted)
    } cases[] = {
        {"input/output error in the last part", Script::FailAfter(400000, EIO).StepsOf(65536), true},
        {"disk full at once", Script::FailAfter(0, ENOSPC), false},
        {"last part ends early", Script::EndAfter(350000), true},
        {"last part shrinks before the buffered rest", Script::FailAfter(350000, EXDEV), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string a = dir.File("a.exe");  // a lone part: renamed before the failure
        const std::string b = dir.File("b.exe");
        const std::string later = dir.File("c.exe");  // never reached
        CFStream::MergeJobs jobs;
        const std::string wholeA = WriteParts(a, {777}, jobs);
        const std::string wholeB = WriteParts(b, {1000, 300000, 700000}, jobs);
        WriteParts(later, {10, 20}, jobs);
        if (c.script.nError == EXDEV) {
            c.script.strShrinkOnFail = b + "_2";
        }
        CKernelCopyScript script(c.script);
        const _tagOutcome outcome = Merge(m_stream, jobs, {{W(b), wholeB.size()}});
        EXPECT_EQ(outcome.merged, (CFStream::MergeMap{{W(a), W(a + "_0")}}));
        EXPECT_EQ(outcome.failed, (CFStream::FailedSet{W(b), W(later)}));
        EXPECT_TRUE(ReadFileBytes(a) == wholeA);
        EXPECT_FALSE(FileExists(W(b)));  // no partial file left to pass for the download
        EXPECT_NE(FileExists(W(b + "_1")), c.copiedFirst);
        EXPECT_TRUE(FileExists(W(b + "_2")));
        EXPECT_TRUE(FileExists(W(later + "_0")));
        EXPECT_TRUE(FileExists(W(later + "_1")));
        EXPECT_TRUE(script.Trace().bFailed || c.script.nEndAfter >= 0);
    }
}

TEST_F(FStreamTest, ReaderReturnsTheHeadCutAtNul)
{
    CFStream reader;
    std::string text = "unchanged";
    EXPECT_EQ(reader.ReadHead(text), 0u);
    EXPECT_FALSE(reader.OpenRead(m_dir.File("missing.txt")));

    const std::string file = m_dir.File("progress.txt");
    ASSERT_TRUE(WriteFileBytes(file, std::string(200, '7')));
    ASSERT_TRUE(reader.OpenRead(file));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.ReadHead(text), 128u);
    EXPECT_EQ(text, std::string(128, '7'));

    ASSERT_TRUE(WriteFileBytes(file, std::string("45\0garbage", 10)));
    ASSERT_TRUE(reader.OpenRead(file));
    EXPECT_EQ(reader.ReadHead(text), 10u);
    EXPECT_EQ(text, "45");
    reader.CloseRead();
    EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
