// POSIX backend of the child reaper: a thread that polls waitpid(WNOHANG)
// for each adopted child.
#include "platform/ChildReaper.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// Set once the reaper has been destroyed at exit; trivially destructible, so
// it can still be read by a late caller after static destruction.
std::atomic<bool> g_bReaperGone{false};

}  // namespace

CChildReaper& CChildReaper::Instance()
{
    static CChildReaper s_reaper;
    return s_reaper;
}

void CChildReaper::Adopt(pid_t pid)
{
    if (pid <= 0 || g_bReaperGone.load()) return;
    Instance().AddChild(pid);
}

void CChildReaper::AddChild(pid_t pid)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_bQuit) return;
    m_vecPids.push_back(pid);
    if (!m_thReaper.joinable()) m_thReaper = std::thread(&CChildReaper::ReapLoop, this);
    m_cv.notify_all();
}

size_t CChildReaper::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecPids.size();
}

CChildReaper::~CChildReaper()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bQuit = true;
    }
    m_cv.notify_all();
    // The loop never blocks but on m_cv, whose waits end at the quit flag;
    // each pass makes only WNOHANG calls, so the join returns within one pass.
    if (m_thReaper.joinable()) m_thReaper.join();
    g_bReaperGone = true;
}

void CChildReaper::ReapLoop()
{
    std::unique_lock<std::mutex> lock(m_mtx);
    while (!m_bQuit) {
        m_vecPids.erase(std::remove_if(m_vecPids.begin(), m_vecPids.end(),
                                       [](pid_t pid) {
                                           int status = 0;
                                           const pid_t r = waitpid(pid, &status, WNOHANG);
                                           // Reaped now, or no child of ours any more.
                                           return r == pid || (r < 0 && errno != EINTR);
                                       }),
                        m_vecPids.end());
        if (m_vecPids.empty())
            m_cv.wait(lock, [this] { return m_bQuit || !m_vecPids.empty(); });
        else
            m_cv.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bQuit; });
    }
}

}  // namespace platform
