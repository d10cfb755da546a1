// CHeadlessShell: window state kept in memory.
#include "ui/toolkit/headless/HeadlessShell.h"

#include "ui/toolkit/WindowWnd.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

bool CHeadlessShell::Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen)
{
    // With no window system, creation always succeeds and only records what it is given.
    m_pParent = pParent;
    m_sTitle = sTitle;
    m_rc = rcScreen;
    m_bCreated = true;
    return true;
}

void CHeadlessShell::Show(bool bShow, bool)
{
    m_bVisible = bShow;
    // Showing clears the minimized flag but keeps the maximized one.
    if (bShow) m_bMinimized = false;
}

void CHeadlessShell::Maximize(const RECT& rcWorkArea)
{
    // Only the first Maximize saves m_rc. Maximizing twice keeps the rect from before, not the
    // work area.
    if (!m_bMaximized) m_rcRestore = m_rc;
    m_bMaximized = true;
    m_bMinimized = false;
    m_rc = rcWorkArea;
}

void CHeadlessShell::Restore()
{
    // m_rc changes only when leaving maximized. Restoring from minimized keeps the current rect.
    if (m_bMaximized) m_rc = m_rcRestore;
    m_bMaximized = false;
    m_bMinimized = false;
}

RECT CHeadlessShell::GetWorkArea() const { return m_pBackend->GetWorkArea(); }

_tagAccessibleNode CHeadlessShell::GetAccessibleTree() const
{
    // Every headless shell reports to the window that made it.
    const auto* wnd = dynamic_cast<const CWindowWnd*>(m_pSink);
    // A sink that is not a CWindowWnd gives an empty node.
    return wnd != nullptr ? ::GetAccessibleTree(*wnd) : _tagAccessibleNode{};
}

std::wstring CHeadlessShell::DumpAccessibleTree() const { return ::DumpAccessibleTree(GetAccessibleTree()); }
