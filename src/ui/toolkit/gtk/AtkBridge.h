// CAtkBridge: a GTK window's controls as ATK objects for AT-SPI screen
// readers. The toolkit draws every control itself, so the window's accessible
// gets one child per control of the toolkit's accessible tree, and changes of
// that tree become ATK events.
#pragma once

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/AccessibleTracker.h"
#include "ui/toolkit/WindowShell.h"

// One per CGtkShell; window thread only. Nothing is built and no event is
// sent until an assistive tool asks for the window's children: without one
// listening the bridge costs a flag test per repaint.
class CAtkBridge {
public:
    // pWindow and pSurface are the shell's window (made with
    // AtkBridgeWindowType) and drawing area (AtkBridgeSurfaceType).
    CAtkBridge(IWindowShellSink* pSink, GtkWidget* pWindow, GtkWidget* pSurface);
    ~CAtkBridge();
    CAtkBridge(const CAtkBridge&) = delete;
    CAtkBridge& operator=(const CAtkBridge&) = delete;

    // The bridge of a window made by the shell, or null (none yet, or gone).
    static CAtkBridge* FromWidget(GtkWidget* pWindow);

    // The shell's hooks: something drawn changed; the window gained or lost
    // the keyboard focus.
    void OnChanged();
    void OnFocus(bool bIn);

    // For the ATK objects. Key of the window: _tagAccessibleKey{}.
    bool IsLive() const { return m_bLive; }
    // Whether the controls' tree was ever built (never before a tool asks).
    bool HasBuiltTree() const { return m_tracker.HasTree(); }
    // The window's own description: from the tree once a tool listens; until
    // then asked of the window alone, so that the toolkit's own questions
    // (role and state when the window shows) build no tree.
    const _tagAccessible* WindowInfo();
    // The node of a key in the current tree (brought up to date first), or null.
    const _tagAccessibleNode* Node(const _tagAccessibleKey& key);
    int CountChildren(const _tagAccessibleKey& key);
    // A new reference to the i-th child, or null.
    AtkObject* RefChild(const _tagAccessibleKey& key, int i);
    int IndexInParent(const _tagAccessibleKey& key);
    // Runs an action of a node soon (never inside the caller's call: an
    // action may run a modal dialog, and the asking tool waits for the answer).
    bool QueueAction(const _tagAccessibleKey& key, E_ACCACTION eAction);
    // An edit box's whole new text; false when it cannot take it.
    bool SetText(const _tagAccessibleKey& key, const std::wstring& sText);
    // Whether the window holds the keyboard focus (a focused control is
    // focused for a screen reader only then).
    bool IsWindowActive() const;
    // The screen position of the window's client origin.
    void GetClientOrigin(int& x, int& y) const;
    // The window coordinates of a node's parent's corner (0, 0 for the window).
    void GetParentOrigin(const _tagAccessibleKey& key, int& x, int& y);
    // The latest page announcement (the notification child's text).
    const std::wstring& GetAnnouncement() const { return m_sAnnouncement; }

private:
    void MakeLive();
    void ScheduleRefresh(guint nDelayMs);
    void Refresh();
    void Emit(const _tagAccessibleEvent& ev);
    void Announce(const std::wstring& sText);
    void DropVanishedObjects();
    // Detaches an object and lets it go from the main loop: the tool's call
    // that made the tree refresh may be running on that very object.
    void Retire(AtkObject* pObject);
    static gboolean OnRetireIdle(gpointer self);
    // The ATK object of a key (made on first use; borrowed), or null when the
    // key is not in the tree.
    AtkObject* ObjectOf(const _tagAccessibleKey& key);
    AtkObject* ExistingObject(const _tagAccessibleKey& key) const;
    AtkObject* WindowObject() const;
    static gboolean OnRefreshTimer(gpointer self);
    static gboolean OnActionIdle(gpointer self);

    IWindowShellSink* m_pSink;
    GtkWidget* m_pWindow;
    GtkWidget* m_pSurface;
    CAccessibleTracker m_tracker;
    std::map<_tagAccessibleKey, AtkObject*> m_mapObjects;  // owned references
    AtkObject* m_pNotification = nullptr;                  // owned reference, or null
    std::wstring m_sAnnouncement;
    _tagAccessible m_windowInfo;  // WindowInfo's answer before a tool listens
    bool m_bLive = false;
    bool m_bTellFocus = false;  // announce the focus once the first tree is read
    bool m_bDirty = true;
    bool m_bRefreshing = false;
    guint m_nRefreshTimer = 0;
    guint m_nActionIdle = 0;
    guint m_nRetireIdle = 0;
    std::vector<AtkObject*> m_vecRetired;  // owned references, released by OnRetireIdle
    std::vector<std::pair<_tagAccessibleKey, E_ACCACTION>> m_vecActions;
    // Cleared when the bridge is deleted: an action may destroy the window.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

// The types the shell makes its window and drawing area with: the window's
// accessible lists the bridge's objects; the drawing area's is hidden (its
// keyboard focus is the focused control's).
GType AtkBridgeWindowType();
GType AtkBridgeSurfaceType();
