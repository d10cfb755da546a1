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

// How many transfers (segment downloads, probes) may run at once on a machine
// with this many logical processors: twice the processors, at most 16 and at
// least 4, and never fewer than the processors. A transfer mostly waits on
// the network, so two per processor keep the machine busy without a crowd of
// threads; 16 is the kind of per-server connection limit download managers
// keep to, since a CDN throttles or refuses a client that opens more; and a
// large file's segments (one per processor) always run together as planned.
uint32_t MaxParallelTransfers(uint32_t processors);

// Download totals; thread-safe (atomics). RegisterFile adds a file's size,
// counts it and sets the weight to 1 / count.
void RegisterFile(uint32_t size);
// Takes a registered file's size and count back (the weight follows the new
// count), as a file planned again must not count twice.
void UnregisterFile(uint32_t size);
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
// shorter tail. Each segment has its range set (old part files are deleted)
// and knows the probed size and server time (serverTime 0: none known), so
// that it takes only answers that belong to that file.
// Returns no segments, registers nothing and deletes or writes nothing when
// size is 0, the target's file name is unsafe (see IsSafeFileName) or a part
// path would not fit whole (see MakePartPath).
// The first form takes the processor count and the server time (stored by the
// probe under the target's file name) from the install context.
std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url,
                                                         const std::wstring& targetPath, uint32_t size);
std::vector<std::shared_ptr<CDownloadFile>> PlanSegments(const std::string& url,
                                                         const std::wstring& targetPath, uint32_t size,
                                                         uint32_t processors, int64_t serverTime = 0);
