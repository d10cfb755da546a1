// CGtkShell: one borderless GTK 3 top-level window drawing the control tree
// with cairo and feeding mouse, keyboard and input-method text to its sink.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "ui/toolkit/WindowShell.h"
#include "ui/toolkit/gtk/AtkBridge.h"

// Owned by its CWindowWnd; window thread only.
class CGtkShell : public IWindowShell {
public:
    explicit CGtkShell(IWindowShellSink* pSink) : m_pSink(pSink) {}
    ~CGtkShell() override;
    CGtkShell(const CGtkShell&) = delete;
    CGtkShell& operator=(const CGtkShell&) = delete;

    bool Create(IWindowShell* pParent, const std::wstring& sTitle, const RECT& rcScreen) override;
    void Destroy() override;
    void Show(bool bShow, bool bActivate) override;
    bool IsVisible() const override;
    void SetRect(const RECT& rcScreen) override;
    // Answers from the cached rect rather than asking the window system.
    RECT GetRect() const override { return m_rc; }
    void Minimize() override;
    void Maximize(const RECT& rcWorkArea) override;
    void Restore() override;
    // Both state queries read cached flags, not the live GTK window.
    bool IsMinimized() const override { return m_bMinimized; }
    bool IsMaximized() const override { return m_bMaximized; }
    void SetModal(bool bModal) override;
    void Invalidate(const RECT& rc) override;
    void UpdateNow() override;
    void BeginMoveDrag(POINT ptScreen) override;
    void SetRoundCorner(int cx, int cy) override;
    void SetIcon(const std::wstring& sPngPath) override;
    void SetTitle(const std::wstring& sTitle) override;
    void SetRole(const std::wstring& sRole) override;
    void SetImeArea(bool bActive, const RECT& rcCaret) override;
    void SetCursor(E_UICURSOR eCursor) override;
    RECT GetWorkArea() const override;

    CAtkBridge* GetAtkBridge() const { return m_pBridge.get(); }
    // The GTK_WINDOW cast is applied only to a non-null widget, so this returns null while no
    // window has been made.
    GtkWindow* GetGtkWindow() const { return m_pWindow != nullptr ? GTK_WINDOW(m_pWindow) : nullptr; }

private:
    // These static functions are GTK signal callbacks, and self carries the shell as user data. As
    // GTK requires, a TRUE result stops further handlers from seeing the event.
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* ev, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer self);
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* ev, gpointer self);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* ev, gpointer self);
    static gboolean OnFocus(GtkWidget*, GdkEventFocus* ev, gpointer self);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, gpointer self);
    static void OnRealize(GtkWidget*, gpointer self);
    // Receives text committed by the input method context, as a UTF-8 gchar string.
    static void OnCommit(GtkIMContext*, const gchar* text, gpointer self);
    void ApplyShape();
    void ApplyCursor();

    IWindowShellSink* m_pSink;
    // The window's controls for screen readers; made with the window.
    std::unique_ptr<CAtkBridge> m_pBridge;
    // These three GTK objects stay null until Create makes them.
    GtkWidget* m_pWindow = nullptr;
    GtkWidget* m_pArea = nullptr;
    GtkIMContext* m_pIm = nullptr;
    RECT m_rc;
    RECT m_rcRestore;
    SIZE m_szRound;
    bool m_bMinimized = false;
    bool m_bMaximized = false;
    guint32 m_nLastEventTime = 0;
    // Starts as the plain arrow, so a window that never asks for a pointer shows the default one.
    E_UICURSOR m_eCursor = UICURSOR_ARROW;
    // Cleared when the shell is deleted: a sink call may destroy the window.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
