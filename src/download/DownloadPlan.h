// The segment plan of a remote file and the process-wide download totals
// (bytes and file weight) that the progress aggregation weighs segments by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDownloadFile;

// Files above this size are cut into one segment per logical processor.
constexpr uint32_t kSegmentThreshold = 104857600;  // 100 MiB

// Download totals; thread-safe (atomics). RegisterFile adds a file's size,
// counts it and sets the weight to 1 / count.
void RegisterFile(uint32_t size);
// Clears the count only (bytes and weight stay), as the flow needs when it
// abandons a plan.
void ResetFileCount();
// Clears all three values (a fresh start for tests and tools).
void ResetDownloadTotals();
uint32_t GetTotalBytes();
int32_t GetFileCount();
float GetFileWeight();

// Registers the file and cuts it into segments: one segment when size is at
// most 100 MiB, else segments of size / processors bytes (truncated) plus a
// shorter tail. Each segment has its range set (old part files are deleted).
// Returns no segments, registers nothing and writes nothing when size is 0 or
// the target's file name is unsafe (see IsSafeFileName).
// The first form takes the processor count from the install context.
std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url, const std::wstring& targetPath,
                                                         uint32_t size);
std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url, const std::wstring& targetPath,
                                                         uint32_t size, uint32_t processors);
