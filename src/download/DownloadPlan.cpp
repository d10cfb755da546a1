// Segment plan and download totals.
#include "download/DownloadPlan.h"

#include <atomic>

#include "core/FileUtils.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/DownloadFile.h"
#include "download/TargetFiles.h"

namespace {

// Process-wide totals shared by every plan: RegisterFile and UnregisterFile keep the weight at 1 /
// count, so each registered file weighs the same in the aggregation.
std::atomic<uint32_t> g_nTotalBytes{0};
std::atomic<int32_t> g_nFileCount{0};
std::atomic<float> g_fFileWeight{0.0f};

// The last path component, taken here rather than from a helper so that the
// check sees exactly what the file system would.
std::wstring LastComponent(const std::wstring& path)
{
    // With no separator the whole path counts as the file name.
    const size_t slash = path.rfind(kPathSeparator);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

uint32_t MaxParallelTransfers(uint32_t processors)
{
    constexpr uint32_t kLeast = 4;
    constexpr uint32_t kMost = 16;
    // Twice the processors up to 16, then raised to at least 4 and to the processor count: 1 gives
    // 4, 3 gives 6, 12 gives 16, 20 gives 20.
    uint32_t bound = processors > kMost / 2 ? kMost : 2 * processors;
    if (bound < kLeast) bound = kLeast;
    return bound < processors ? processors : bound;
}

void RegisterFile(uint32_t size)
{
    g_nTotalBytes += size;
    const int32_t count = ++g_nFileCount;
    // The third registered file sets the weight to 1 / 3, about 0.333, for all files alike.
    g_fFileWeight = static_cast<float>(1.0 / count);
}

void UnregisterFile(uint32_t size)
{
    g_nTotalBytes -= size;
    const int32_t count = --g_nFileCount;
    // Once the last file is taken back the weight is 0, avoiding a division by zero.
    g_fFileWeight = count > 0 ? static_cast<float>(1.0 / count) : 0.0f;
}

void ResetFileCount() { g_nFileCount = 0; }

void ResetDownloadTotals()
{
    g_nTotalBytes = 0;
    g_nFileCount = 0;
    g_fFileWeight = 0.0f;
}

uint32_t GetTotalBytes() { return g_nTotalBytes; }
int32_t GetFileCount() { return g_nFileCount; }
float GetFileWeight() { return g_fFileWeight; }

std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url,
                                                         const std::wstring& targetPath, uint32_t size)
{
    const CInstallPublic& context = Singleton<CInstallPublic>::Instance();
    const int processors = context.GetProcessorCount();
    // A processor count of zero or below is treated as one.
    return PlanSegments(url, targetPath, size, processors > 0 ? static_cast<uint32_t>(processors) : 1u,
                        context.GetFileTime(LastComponent(targetPath)));
}

std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url,
                                                         const std::wstring& targetPath, uint32_t size,
                                                         uint32_t processors, int64_t serverTime)
{
    std::vector<std::shared_ptr<CDownloadFile>> segments;
    // An embedded NUL would cut the path short at the file system, so such a target is refused
    // along with an empty size.
    if (size == 0 || targetPath.find(L'\0') != std::wstring::npos ||
        !IsSafeFileName(LastComponent(targetPath))) {
        return segments;
    }
    uint32_t segmentSize = size;
    // A 250 MiB file (262144000 bytes) on 3 processors gives segments of 87381333 bytes; three of
    // them leave 1 byte, so count is 4.
    if (size > kSegmentThreshold) {
        segmentSize = static_cast<uint32_t>(static_cast<double>(size) /
                                            static_cast<double>(processors > 0 ? processors : 1));
    }
    const uint32_t count = size / segmentSize + (size % segmentSize != 0 ? 1 : 0);
    // The last index has the longest part name: when it fits, all do. Checked
    // before any segment deletes an old part file.
    if (MakePartPath(targetPath, count - 1).empty()) {
        return segments;
    }
    // Registered only after every check has passed, so a refused plan leaves the totals unchanged.
    RegisterFile(size);
    segments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto segment = std::make_shared<CDownloadFile>(url, targetPath);
        // Computed in 64 bits so that the end of the last segment cannot wrap past 4 GiB.
        const uint64_t end = static_cast<uint64_t>(i + 1) * segmentSize;
        // Only the tail segment is shorter: in the example above, 262144000 - 3 * 87381333 = 1
        // byte.
        const uint32_t length = end < size ? segmentSize : size - i * segmentSize;
        segment->SetRange(i * segmentSize, length, segmentSize);
        segment->SetRemoteFile(size, serverTime);
        segments.push_back(std::move(segment));
    }
    return segments;
}
