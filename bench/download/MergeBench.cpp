// tarnwick-bench-merge SOURCE DIR PARTS: cuts SOURCE into PARTS part files
// named as the download engine names them, then times the engine's merge
// worker joining them into DIR/<name of SOURCE>.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "download/FStream.h"

namespace {

// Copies [offset, offset + length) of the source into a new file, in the
// kernel where it can.
bool CopySlice(int source, off_t offset, uint64_t length, const std::string& path) {
  int target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (target < 0) return false;
  loff_t in = offset;
  while (length > 0) {
    ssize_t n = copy_file_range(source, &in, target, nullptr, length, 0);
    if (n <= 0) {
      close(target);
      return false;
    }
    length -= static_cast<uint64_t>(n);
  }
  return close(target) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[3]) < 1) {
    fprintf(stderr, "usage: tarnwick-bench-merge SOURCE DIR PARTS\n");
    return 2;
  }
  const std::string strSource = argv[1];
  const std::string strTarget = std::string(argv[2]) + "/" +
                                strSource.substr(strSource.find_last_of('/') + 1);
  const uint64_t nParts = static_cast<uint64_t>(atoi(argv[3]));

  int source = open(strSource.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (source < 0 || fstat(source, &info) != 0) {
    fprintf(stderr, "error: cannot read %s\n", strSource.c_str());
    return 1;
  }
  // The engine's plan: PARTS segments of size / PARTS bytes, the remainder in
  // one more, shorter segment.
  const uint64_t nSize = static_cast<uint64_t>(info.st_size);
  const uint64_t nSegment = nSize / nParts > 0 ? nSize / nParts : nSize;
  if (nSize == 0) {
    fprintf(stderr, "error: %s is empty\n", strSource.c_str());
    return 1;
  }
  CFStream::MergeJobs jobs;
  int nIndex = 0;
  for (uint64_t nOffset = 0; nOffset < nSize; nOffset += nSegment, ++nIndex) {
    const std::string strPart = strTarget + "_" + std::to_string(nIndex);
    if (!CopySlice(source, static_cast<off_t>(nOffset), std::min(nSegment, nSize - nOffset),
                   strPart)) {
      fprintf(stderr, "error: cannot write %s\n", strPart.c_str());
      return 1;
    }
    jobs.emplace(Utf8ToWide(strTarget), Utf8ToWide(strPart));
  }
  close(source);
  // Both the merge and the cp it is compared with start with no dirty pages.
  sync();

  bool bMerged = false;
  auto tStart = std::chrono::steady_clock::now();
  CFStream& merger = Singleton<CFStream>::Instance();
  merger.Start(
      jobs,
      [&](const CFStream::MergeMap& merged, const CFStream::FailedSet&) {
        bMerged = merged.count(Utf8ToWide(strTarget)) == 1;
      },
      {{Utf8ToWide(strTarget), nSize}});
  // The merge thread ends after its one job; Join waits for exactly that.
  merger.Join();
  double dSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  Singleton<CFStream>::Release();
  if (!bMerged) {
    fprintf(stderr, "error: the merge failed\n");
    return 1;
  }
  printf("%d %.3f\n", nIndex, dSeconds);
  return 0;
}
