// CChildReaper: the process-wide reaper of child processes whose owner no
// longer waits for them, so that no ended child stays a zombie.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// One per process (Instance). Adopt may be called from any thread; the
// reaper's own thread, m_thReaper, started by the first Adopt, waits only
// for the children it was given (never for "any child", so no other wait in
// the process loses its child) and reaps each within about 100 ms of its
// end. The thread is joined when the process exits; children still running
// then are left to the system.
class CChildReaper {
public:
    static CChildReaper& Instance();

    // Takes over the wait for a child of this process that may still run.
    // After the process has begun its exit the child is left to the system.
    static void Adopt(pid_t pid);
    // Children adopted and not yet reaped.
    size_t GetPendingCount();

    CChildReaper(const CChildReaper&) = delete;
    CChildReaper& operator=(const CChildReaper&) = delete;

private:
    CChildReaper() = default;
    ~CChildReaper();
    void AddChild(pid_t pid);
    void ReapLoop();

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<pid_t> m_vecPids;  // under m_mtx
    bool m_bQuit = false;          // under m_mtx
    std::thread m_thReaper;        // ReapLoop; created under m_mtx
};

}  // namespace platform
