// tarnwick-bench-time [--threads] OUTFILE PROGRAM [ARGS...]: runs the program
// (no shell) and writes "wall user sys maxrssKiB" of it to OUTFILE, with
// --threads followed by the most threads it had at once; exits with its status.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr auto kSamplePeriod = std::chrono::milliseconds(20);

// The "Threads:" count of a process, 0 when it cannot be read.
int CountThreads(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 8, "Threads:") == 0) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return 0;
}

// Samples a process's thread count every 20 ms on its own thread, from
// construction until Stop.
class CThreadSampler {
public:
    explicit CThreadSampler(pid_t pid) : m_thSampler([this, pid] { Loop(pid); }) {}
    ~CThreadSampler() { Stop(); }

    // Ends the sampling and returns the peak. The process must not be reaped
    // yet, so that its pid cannot name another process meanwhile.
    int Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_bStop = true;
        }
        m_cv.notify_all();
        // The loop wakes at once on the flag; one /proc read at most is in flight.
        if (m_thSampler.joinable()) m_thSampler.join();
        return m_nPeak;
    }

private:
    void Loop(pid_t pid)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        while (!m_bStop) {
            lock.unlock();
            const int count = CountThreads(pid);
            lock.lock();
            m_nPeak = std::max(m_nPeak, count);
            m_cv.wait_for(lock, kSamplePeriod, [this] { return m_bStop; });
        }
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bStop = false;  // under m_mtx
    int m_nPeak = 0;       // under m_mtx until the thread is joined
    std::thread m_thSampler;
};

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    const bool bThreads = arg < argc && std::strcmp(argv[arg], "--threads") == 0;
    if (bThreads) ++arg;
    if (argc - arg < 2) {
        fprintf(stderr, "usage: tarnwick-bench-time [--threads] OUTFILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* pOutFile = argv[arg];
    char** ppCommand = argv + arg + 1;
    auto tStart = std::chrono::steady_clock::now();
    pid_t nPid = -1;
    if (posix_spawnp(&nPid, ppCommand[0], nullptr, nullptr, ppCommand, environ) != 0) {
        fprintf(stderr, "error: cannot start %s\n", ppCommand[0]);
        return 127;
    }
    std::unique_ptr<CThreadSampler> pSampler;
    if (bThreads) pSampler = std::make_unique<CThreadSampler>(nPid);
    // Waits for the end without reaping: the clock stops at the exit, and the
    // sampler may still read the pid until it is told to stop.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(nPid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return 1;
    }
    double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    const int nPeakThreads = pSampler ? pSampler->Stop() : 0;
    int nStatus = 0;
    rusage usage{};
    while (wait4(nPid, &nStatus, 0, &usage) < 0) {
        if (errno != EINTR) return 1;
    }
    FILE* pOut = fopen(pOutFile, "w");
    if (!pOut) return 1;
    fprintf(pOut, "%.3f %ld.%06ld %ld.%06ld %ld", dWall, static_cast<long>(usage.ru_utime.tv_sec),
            static_cast<long>(usage.ru_utime.tv_usec), static_cast<long>(usage.ru_stime.tv_sec),
            static_cast<long>(usage.ru_stime.tv_usec), usage.ru_maxrss);
    if (bThreads) fprintf(pOut, " %d", nPeakThreads);
    fprintf(pOut, "\n");
    fclose(pOut);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}
