// The merge's ordered append when the system's in-kernel copy step behaves
// in every way Linux lets it: short steps, interruptions, refusals and
// failures part-way, an early end (support/KernelCopyScript.h).
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "FStreamMerge.h"
#include "core/FileUtils.h"
#include "support/KernelCopyScript.h"

namespace {

using Script = _tagCopyScript;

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

}  // namespace
