// The child reaper on Windows: nothing to reap. An ended process leaves no
// zombie behind; its owner (CProcess) closes its handle, which is all the
// system keeps for it. Adopt only keeps the interface of the other systems.
#include "platform/ChildReaper.h"

namespace platform {

CChildReaper& CChildReaper::Instance()
{
    static CChildReaper s_reaper;
    return s_reaper;
}

void CChildReaper::Adopt(pid_t) {}

size_t CChildReaper::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vecPids.size();
}

CChildReaper::~CChildReaper() = default;

}  // namespace platform
