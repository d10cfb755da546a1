// CHeadlessShell: the in-memory state of one window without a display.
#pragma once

#include <string>

#include "ui/toolkit/Accessible.h"
#include "ui/toolkit/WindowShell.h"

class CHeadlessBackend;

// Owned by its CWindowWnd; window thread only. Tests read its state.
class CHeadlessShell : public IWindowShell {
public:
    CHeadlessShell(IWindowShellSink* pSink, CHeadlessBackend* pBackend) : m_pSink(pSink), m_pBackend(pBackend)
    {
    }

    bool Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen) override;
    void Destroy() override
    {
        m_bCreated = false;
        m_bVisible = false;
    }
    void Show(bool bShow, bool bActivate) override;
    bool IsVisible() const override { return m_bVisible; }
    void SetRect(const RECT& rcScreen) override { m_rc = rcScreen; }
    RECT GetRect() const override { return m_rc; }
    void Minimize() override { m_bMinimized = true; }
    void Maximize(const RECT& rcWorkArea) override;
    void Restore() override;
    bool IsMinimized() const override { return m_bMinimized; }
    bool IsMaximized() const override { return m_bMaximized; }
    void SetModal(bool bModal) override { m_bModal = bModal; }
    void Invalidate(const RECT&) override { ++m_nInvalidations; }
    void UpdateNow() override {}
    void BeginMoveDrag(POINT) override { ++m_nMoveDrags; }
    void SetRoundCorner(int cx, int cy) override { m_szRound = SIZE{cx, cy}; }
    void SetIcon(const std::wstring& sPngPath) override { m_sIcon = sPngPath; }
    void SetTitle(const std::wstring& sTitle) override { m_sTitle = sTitle; }
    void SetRole(const std::wstring& sRole) override { m_sRole = sRole; }
    void SetImeArea(bool bActive, const RECT&) override { m_bImeActive = bActive; }
    void SetCursor(E_UICURSOR eCursor) override { m_eCursor = eCursor; }
    RECT GetWorkArea() const override;

    IWindowShellSink* GetSink() const { return m_pSink; }
    IWindowShell* GetParent() const { return m_pParent; }
    // The title last given (at creation, then by SetTitle): what a window
    // switcher would show.
    const std::wstring& GetTitle() const { return m_sTitle; }
    const std::wstring& GetRole() const { return m_sRole; }
    const std::wstring& GetIcon() const { return m_sIcon; }
    int GetMoveDragCount() const { return m_nMoveDrags; }
    SIZE GetRoundCorner() const { return m_szRound; }
    bool IsModal() const { return m_bModal; }
    bool IsImeActive() const { return m_bImeActive; }
    // The pointer the window asked for last.
    E_UICURSOR GetCursor() const { return m_eCursor; }
    // What a screen reader would be told about the window: its description
    // with its controls' (see GetAccessibleTree), and the same as text.
    _tagAccessibleNode GetAccessibleTree() const;
    std::wstring DumpAccessibleTree() const;

private:
    IWindowShellSink* m_pSink;
    CHeadlessBackend* m_pBackend;
    E_UICURSOR m_eCursor = UICURSOR_ARROW;
    IWindowShell* m_pParent = nullptr;
    bool m_bCreated = false;
    bool m_bVisible = false;
    bool m_bMinimized = false;
    bool m_bMaximized = false;
    bool m_bModal = false;
    bool m_bImeActive = false;
    RECT m_rc;
    RECT m_rcRestore;
    SIZE m_szRound;
    std::wstring m_sTitle;
    std::wstring m_sRole;
    std::wstring m_sIcon;
    int m_nInvalidations = 0;
    int m_nMoveDrags = 0;
};
