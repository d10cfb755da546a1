// tarnwick-bench-time OUTFILE PROGRAM [ARGS...]: runs the program (no shell)
// and writes "wall user sys maxrssKiB" of it to OUTFILE; exits with its status.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarnwick-bench-time OUTFILE PROGRAM [ARGS...]\n");
    return 2;
  }
  auto tStart = std::chrono::steady_clock::now();
  pid_t nPid = -1;
  if (posix_spawnp(&nPid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    fprintf(stderr, "error: cannot start %s\n", argv[2]);
    return 127;
  }
  int nStatus = 0;
  rusage usage {};
  while (wait4(nPid, &nStatus, 0, &usage) < 0) {
    if (errno != EINTR) return 1;
  }
  double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  FILE* pOut = fopen(argv[1], "w");
  if (!pOut) return 1;
  fprintf(pOut, "%.3f %ld.%06ld %ld.%06ld %ld\n", dWall, static_cast<long>(usage.ru_utime.tv_sec),
          static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
          static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss);
  fclose(pOut);
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}
