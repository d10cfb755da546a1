// The shared part of every runner: construction, the progress hand-over and
// the join of the progress thread.
#include "install/OLInteract.h"

IOLInteract::IOLInteract(const std::wstring& file, const std::wstring& progressFile,
                         const std::wstring& argument, const OLProgressCallback& fnProgress)
    : m_strFile(file), m_strProgressFile(progressFile), m_strArgument(argument), m_fnProgress(fnProgress)
{
}

IOLInteract::~IOLInteract()
{
    m_bStop = true;
    JoinProgressThread();
}

void IOLInteract::WaitProgress() { JoinProgressThread(); }

void IOLInteract::JoinProgressThread()
{
    // The progress thread ends after its current pass once m_bStop is set or
    // the installer reported 100; each pass sleeps at most 100 ms.
    if (m_thProgress.joinable()) m_thProgress.join();
}

std::wstring IOLInteract::GetDisplayText() const { return m_strArgument.empty() ? m_strFile : m_strArgument; }

void IOLInteract::ReportProgress(double percent)
{
    if (m_fnProgress) m_fnProgress(GetDisplayText(), percent);
}
