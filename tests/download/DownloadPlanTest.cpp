// Segment plan, part-file naming and the download totals.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/DownloadPlan.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

class DownloadPlanTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDownloadTotals(); }
    void TearDown() override { ResetDownloadTotals(); }
    CTempDir m_dir;
};

TEST_F(DownloadPlanTest, CutsBySizeAndProcessors)
{
    struct {
        uint32_t size;
        uint32_t processors;
        uint32_t segmentSize;
        size_t count;
        uint32_t lastLength;
    } cases[] = {
        {300 * kMiB, 8, 300 * kMiB / 8, 8, 300 * kMiB / 8},  // 37.5 MiB each
        {100 * kMiB, 8, 100 * kMiB, 1, 100 * kMiB},          // at the threshold: one segment
        {200 * kMiB + 3, 8, 25 * kMiB, 9, 3},                // truncated division, 3-byte tail
        {300 * kMiB, 1, 300 * kMiB, 1, 300 * kMiB},
        {7, 4, 7, 1, 7},
    };
    const std::wstring target = Utf8ToWide(m_dir.File("setup.exe"));
    for (const auto& c : cases) {
        const auto segments = PlanSegments("http://127.0.0.1:1/setup.exe", target, c.size, c.processors);
        ASSERT_EQ(segments.size(), c.count) << c.size;
        uint64_t sum = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i]->GetOffset(), i * c.segmentSize);
            EXPECT_EQ(segments[i]->GetSegmentIndex(), i);
            EXPECT_EQ(segments[i]->GetPartPath(), target + L"_" + std::to_wstring(i));
            EXPECT_EQ(segments[i]->GetTargetPath(), target);
            sum += segments[i]->GetLength();
        }
        EXPECT_EQ(sum, c.size);
        EXPECT_EQ(segments.back()->GetLength(), c.lastLength);
    }
}

TEST(MaxParallelTransfers, TwicePerProcessorWithinLimitsNeverBelowTheSegments)
{
    const struct {
        uint32_t processors;
        uint32_t bound;
    } kCases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 6}, {8, 16}, {9, 16}, {16, 16}, {24, 24}, {64, 64}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(c.bound, MaxParallelTransfers(c.processors));
    }
}

TEST_F(DownloadPlanTest, TotalsWeighFilesEqually)
{
    const std::wstring a = Utf8ToWide(m_dir.File("a.exe"));
    const std::wstring b = Utf8ToWide(m_dir.File("b.exe"));
    PlanSegments("http://127.0.0.1:1/a.exe", a, 1000, 2);
    EXPECT_EQ(GetTotalBytes(), 1000u);
    EXPECT_FLOAT_EQ(GetFileWeight(), 1.0f);
    PlanSegments("http://127.0.0.1:1/b.exe", b, 3000, 2);
    EXPECT_EQ(GetTotalBytes(), 4000u);
    EXPECT_EQ(GetFileCount(), 2);
    EXPECT_FLOAT_EQ(GetFileWeight(), 0.5f);
    ResetFileCount();
    EXPECT_EQ(GetFileCount(), 0);
    EXPECT_EQ(GetTotalBytes(), 4000u);  // bytes and weight survive a count reset
    EXPECT_FLOAT_EQ(GetFileWeight(), 0.5f);
}

TEST_F(DownloadPlanTest, PlanningDeletesOldPartFiles)
{
    const std::string target = m_dir.File("setup.exe");
    ASSERT_TRUE(WriteFileBytes(target + "_0", "stale"));
    ASSERT_TRUE(WriteFileBytes(target + "_1", "stale"));
    const auto segments = PlanSegments("http://127.0.0.1:1/setup.exe", Utf8ToWide(target), 200 * kMiB + 1, 2);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_FALSE(FileExists(Utf8ToWide(target + "_0")));
    EXPECT_FALSE(FileExists(Utf8ToWide(target + "_1")));
}

TEST_F(DownloadPlanTest, UnsafeOrEmptyTargetsAreRefused)
{
    const std::wstring folder = Utf8ToWide(m_dir.Path());
    const std::wstring targets[] = {
        folder + WithSystemSeparators(L"/"),  // link ended in '/': empty name
        folder + WithSystemSeparators(L"/."),
        folder + WithSystemSeparators(L"/.."),
        folder + WithSystemSeparators(std::wstring(L"/a\0b", 4)),
    };
    for (const auto& target : targets) {
        EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/x", target, 1000, 2).empty()) << WideToUtf8(target);
    }
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/x", folder + WithSystemSeparators(L"/x"), 0, 2).empty());
    EXPECT_EQ(GetFileCount(), 0);
    EXPECT_EQ(GetTotalBytes(), 0u);
}

// A folder under the test folder whose path is exactly `length` characters.
std::string FolderOfLength(const std::string& base, size_t length)
{
    std::string folder = base;
    while (folder.size() < length) {
        const size_t left = length - folder.size() - 1;  // a separator and a name
        const size_t name = left <= 200 ? left : std::min<size_t>(200, left - 2);
        folder += WithSystemSeparators("/") + std::string(name, 'd');
        if (!MakeDirectory(folder)) {
            return std::string();
        }
    }
    return folder;
}

// A part path that would not fit whole is never cut to fit (a cut path names
// another file): the plan is refused before any part file is deleted.
TEST_F(DownloadPlanTest, PartPathsThatDoNotFitAreRefused)
{
    // "<target>_0" one character over the 1023 that fit: its cut form is
    // "<target>_", which here is an unrelated file.
    const std::string folder = FolderOfLength(m_dir.Path(), 1012);
    ASSERT_EQ(folder.size(), 1012u);
    const std::string target = folder + WithSystemSeparators("/small.bin");
    ASSERT_EQ(target.size() + 2, 1024u);
    ASSERT_TRUE(WriteFileBytes(target + "_", "unrelated"));
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/small.bin", Utf8ToWide(target), 1000, 2).empty());
    EXPECT_EQ(ReadFileBytes(target + "_"), "unrelated");
    EXPECT_EQ(GetFileCount(), 0);

    // One character shorter: "_0" to "_9" fit, "_16" of a 17-segment plan
    // does not. Nothing is planned, so the stale "_0" part is not deleted.
    const std::string shorter = folder + WithSystemSeparators("/small.bi");
    ASSERT_TRUE(WriteFileBytes(shorter + "_0", "stale"));
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/small.bi", Utf8ToWide(shorter), 200 * kMiB + 3, 16).empty());
    EXPECT_EQ(ReadFileBytes(shorter + "_0"), "stale");
    const auto fits = PlanSegments("http://127.0.0.1:1/small.bi", Utf8ToWide(shorter), 1000, 16);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0]->GetPartPath(), Utf8ToWide(shorter + "_0"));
    EXPECT_FALSE(FileExists(Utf8ToWide(shorter + "_0")));  // a real plan does clear it

    // A file name of 255 bytes is the longest a file system takes, so its
    // part name (257) is not; 253 is the longest that plans.
    const std::wstring dir = Utf8ToWide(m_dir.Path()) + WithSystemSeparators(L"/");
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/n", dir + std::wstring(255, L'n'), 1000, 2).empty());
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/n", dir + std::wstring(254, L'n'), 1000, 2).empty());
    EXPECT_EQ(PlanSegments("http://127.0.0.1:1/n", dir + std::wstring(253, L'n'), 1000, 2).size(), 1u);
    // The limit counts bytes: 85 three-byte characters are 255 bytes.
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/n", dir + std::wstring(85, L'\u65e5'), 1000, 2).empty());
}

}  // namespace
