// Segment plan, part-file naming and the download totals.
#include "download/DownloadPlan.h"

#include <gtest/gtest.h>

#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/FileUtils.h"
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
        folder + L"/",             // link ended in '/': empty name
        folder + L"/.",
        folder + L"/..",
        folder + std::wstring(L"/a\0b", 4),
    };
    for (const auto& target : targets) {
        EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/x", target, 1000, 2).empty()) << WideToUtf8(target);
    }
    EXPECT_TRUE(PlanSegments("http://127.0.0.1:1/x", folder + L"/x", 0, 2).empty());
    EXPECT_EQ(GetFileCount(), 0);
    EXPECT_EQ(GetTotalBytes(), 0u);
}

}  // namespace
