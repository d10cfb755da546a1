// CAtkBridge: the tree kept up to date while a tool listens, ATK objects made
// on demand, the tracker's changes sent as ATK signals, actions run from the
// main loop.
#include "ui/toolkit/gtk/AtkBridge.h"

#include "ui/toolkit/gtk/AtkNodeObject.h"

namespace {

// Key under which the bridge stores itself on its window's GObject data; FromWidget reads it back
// and the destructor clears it, so a lookup after destruction gives null.
const char kBridgeKey[] = "tarnwick-atk-bridge";
// How long a change waits before the tree is compared again, so that one
// burst of repaints gives one set of events.
constexpr guint kRefreshDelayMs = 50;

// g_get_monotonic_time counts microseconds; dividing by 1000 gives the milliseconds that Refresh
// compares with the tracker's due times.
uint64_t NowMs() { return static_cast<uint64_t>(g_get_monotonic_time() / 1000); }

}  // namespace

CAtkBridge::CAtkBridge(IWindowShellSink* pSink, GtkWidget* pWindow, GtkWidget* pSurface)
    : m_pSink(pSink), m_pWindow(pWindow), m_pSurface(pSurface)
{
    // Lets FromWidget find this bridge from the window widget alone.
    g_object_set_data(G_OBJECT(m_pWindow), kBridgeKey, this);
}

// The order matters. m_pAlive is cleared first, so an OnActionIdle loop still on the stack stops
// after its current action. The pending main-loop sources are removed so that none fires with a
// dangling pointer. Each owned object is detached (its bridge pointer cleared, DEFUNCT announced)
// before its reference drops, so its callbacks then answer from a null InfoOf instead of reaching
// this bridge.
CAtkBridge::~CAtkBridge()
{
    *m_pAlive = false;
    g_object_set_data(G_OBJECT(m_pWindow), kBridgeKey, nullptr);
    if (m_nRefreshTimer != 0) g_source_remove(m_nRefreshTimer);
    if (m_nActionIdle != 0) g_source_remove(m_nActionIdle);
    if (m_nRetireIdle != 0) g_source_remove(m_nRetireIdle);
    for (auto& entry : m_mapObjects) {
        DetachAtkNodeObject(entry.second);
        g_object_unref(entry.second);
    }
    if (m_pNotification != nullptr) {
        DetachAtkNodeObject(m_pNotification);
        g_object_unref(m_pNotification);
    }
    // Retire already detached these, so only their references are released here.
    for (AtkObject* retired : m_vecRetired) g_object_unref(retired);
}

// The object goes defunct at once, but its reference is released later by OnRetireIdle. An idle
// source is added only when none is pending, so a burst of retirements shares one release pass.
void CAtkBridge::Retire(AtkObject* pObject)
{
    DetachAtkNodeObject(pObject);
    m_vecRetired.push_back(pObject);
    if (m_nRetireIdle == 0) m_nRetireIdle = g_idle_add(OnRetireIdle, this);
}

gboolean CAtkBridge::OnRetireIdle(gpointer self)
{
    auto* bridge = static_cast<CAtkBridge*>(self);
    // Zeroed and swapped out before any unref runs: a Retire triggered during the releases
    // schedules a fresh pass instead of appending to the list being walked.
    bridge->m_nRetireIdle = 0;
    std::vector<AtkObject*> retired;
    retired.swap(bridge->m_vecRetired);
    for (AtkObject* object : retired) g_object_unref(object);
    return G_SOURCE_REMOVE;
}

CAtkBridge* CAtkBridge::FromWidget(GtkWidget* pWindow)
{
    return pWindow != nullptr ? static_cast<CAtkBridge*>(g_object_get_data(G_OBJECT(pWindow), kBridgeKey))
                              : nullptr;
}

// Without a listener this only marks the tree stale, and the next Node call rebuilds it on demand.
// When live, a refresh follows 50 ms later. Repeated changes inside that window keep the first
// timer rather than pushing it back.
void CAtkBridge::OnChanged()
{
    m_bDirty = true;
    if (m_bLive) ScheduleRefresh(kRefreshDelayMs);
}

void CAtkBridge::OnFocus(bool bIn)
{
    // With no tool listening there is nobody to tell, and the tree is not even marked stale.
    if (!m_bLive) return;
    // Back in the window (a dialog closed, the user switched back): the
    // focused control is announced again.
    if (bIn) m_tracker.RepeatFocus();
    m_bDirty = true;
    // A zero delay still goes through the main loop, and it is ignored if a timer is already
    // pending.
    ScheduleRefresh(0);
}

void CAtkBridge::MakeLive()
{
    if (m_bLive) return;
    // Nothing is refreshed here; m_bTellFocus is consumed at the end of the next Refresh.
    m_bLive = true;
    // A tool that arrives while the window is open hears where the focus is
    // once the tree it now reads is the starting point.
    m_bTellFocus = true;
}

void CAtkBridge::ScheduleRefresh(guint nDelayMs)
{
    // A pending timer wins even against a shorter request. For example, a 0 ms request while a 50
    // ms timer waits still waits out the 50 ms.
    if (m_nRefreshTimer != 0) return;
    m_nRefreshTimer = g_timeout_add(nDelayMs, OnRefreshTimer, this);
}

gboolean CAtkBridge::OnRefreshTimer(gpointer self)
{
    auto* bridge = static_cast<CAtkBridge*>(self);
    // Zeroed before Refresh so that the ScheduleRefresh calls inside Refresh can add a new timer.
    // Returning G_SOURCE_REMOVE makes each timer fire once.
    bridge->m_nRefreshTimer = 0;
    bridge->Refresh();
    return G_SOURCE_REMOVE;
}

void CAtkBridge::Refresh()
{
    // Guards against re-entry. A signal sent below can make a listener call back into Node, which
    // would otherwise start a second Refresh while events are still being sent.
    if (m_bRefreshing) return;
    m_bRefreshing = true;
    // A synchronous refresh does the work a pending timer would have done, so the timer is
    // cancelled.
    if (m_nRefreshTimer != 0) {
        g_source_remove(m_nRefreshTimer);
        m_nRefreshTimer = 0;
    }
    const uint64_t now = NowMs();
    // The sink supplies the whole current tree, and the tracker returns the events for what
    // changed since its last tree, stamped with now.
    const std::vector<_tagAccessibleEvent> events = m_tracker.Update(m_pSink->OnShellAccessibleTree(), now);
    m_bDirty = false;
    // When not live, the tree is still updated because a Node call needs it, but the events are
    // discarded.
    if (m_bLive) {
        // Signals make listeners ask about the objects at once: the tree
        // is already the new one, and removed objects answer until dropped.
        for (const _tagAccessibleEvent& ev : events) Emit(ev);
        // Dropped only after the events, so a removal signal can still find the vanished object
        // through ExistingObject.
        DropVanishedObjects();
        if (m_bTellFocus) {
            m_bTellFocus = false;
            // The repeated focus is not sent in this pass; the tracker reports it on the refresh
            // scheduled just below.
            m_tracker.RepeatFocus();
            ScheduleRefresh(kRefreshDelayMs);
        }
        // Zero means nothing is due. For example, due 1030 at now 1000 asks for 30 ms, and a due
        // time already past asks for 0 ms. If the focus timer above is already set, it is kept.
        if (const uint64_t due = m_tracker.GetNextDue())
            ScheduleRefresh(due > now ? static_cast<guint>(due - now) : 0);
    }
    m_bRefreshing = false;
}

const _tagAccessible* CAtkBridge::WindowInfo()
{
    // Before a tool listens, the sink fills m_windowInfo directly. Afterwards, the window's node
    // (the empty key) in the tree answers.
    if (!m_bLive) {
        m_pSink->OnShellAccessibleWindow(m_windowInfo);
        return &m_windowInfo;
    }
    const _tagAccessibleNode* node = Node(_tagAccessibleKey{});
    return node != nullptr ? &node->info : nullptr;
}

const _tagAccessibleNode* CAtkBridge::Node(const _tagAccessibleKey& key)
{
    // A rebuild happens only when the tree is stale or was never built; otherwise this is a plain
    // lookup.
    if (m_bDirty || !m_tracker.HasTree()) Refresh();
    return m_tracker.Find(key);
}

int CAtkBridge::CountChildren(const _tagAccessibleKey& key)
{
    // A tool asking for the window's children is what turns the bridge live.
    if (key.IsWindow()) MakeLive();
    const _tagAccessibleNode* node = Node(key);
    if (node == nullptr) return 0;
    int n = static_cast<int>(node->vecChildren.size());
    // The notification, when present, counts as one extra child of the window.
    if (key.IsWindow() && m_pNotification != nullptr) ++n;
    return n;
}

// Returns a new reference because ObjectOf only lends its objects. For a window with 3 controls
// and a notification, i 0 to 2 give controls, 3 gives the notification, and 4 gives null.
AtkObject* CAtkBridge::RefChild(const _tagAccessibleKey& key, int i)
{
    if (key.IsWindow()) MakeLive();
    const _tagAccessibleNode* node = Node(key);
    if (node == nullptr || i < 0) return nullptr;
    AtkObject* child = nullptr;
    if (i < static_cast<int>(node->vecChildren.size()))
        child = ObjectOf(CAccessibleTracker::KeyOf(node->vecChildren[static_cast<size_t>(i)], key));
    else if (key.IsWindow() && i == static_cast<int>(node->vecChildren.size()))
        child = m_pNotification;
    return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

int CAtkBridge::IndexInParent(const _tagAccessibleKey& key)
{
    // Called for its refresh, and to answer -1 for a key that is no longer in the tree.
    if (Node(key) == nullptr) return -1;
    _tagAccessibleKey parent;
    int index = -1;
    return m_tracker.FindParent(key, parent, index) ? index : -1;
}

void CAtkBridge::GetParentOrigin(const _tagAccessibleKey& key, int& x, int& y)
{
    x = y = 0;
    _tagAccessibleKey parent;
    int index = 0;
    // Stays at (0, 0) for an unknown node and for a child of the window.
    if (Node(key) == nullptr || !m_tracker.FindParent(key, parent, index) || parent.IsWindow()) return;
    if (const _tagAccessibleNode* up = m_tracker.Find(parent)) {
        x = up->info.rcBounds.left;
        y = up->info.rcBounds.top;
    }
}

// Always returns true. Whether the action actually runs is decided later, in OnActionIdle.
bool CAtkBridge::QueueAction(const _tagAccessibleKey& key, E_ACCACTION eAction)
{
    m_vecActions.emplace_back(key, eAction);
    if (m_nActionIdle == 0) m_nActionIdle = g_idle_add(OnActionIdle, this);
    return true;
}

gboolean CAtkBridge::OnActionIdle(gpointer self)
{
    auto* bridge = static_cast<CAtkBridge*>(self);
    // Zeroed before the loop, so actions queued while an action runs get their own idle pass.
    bridge->m_nActionIdle = 0;
    std::vector<std::pair<_tagAccessibleKey, E_ACCACTION>> actions;
    actions.swap(bridge->m_vecActions);
    // The copy keeps the flag readable even if an action deletes the bridge. Once the flag is
    // false, the loop stops without touching the bridge again, and the remaining actions are
    // dropped.
    std::shared_ptr<bool> alive = bridge->m_pAlive;
    for (const auto& action : actions) {
        // Only a node that still is its own control's (not a part of it).
        const _tagAccessibleNode* node = bridge->Node(action.first);
        if (node == nullptr || node->info.pControl != action.first.pControl) continue;
        bridge->m_pSink->OnShellAccessibleAction(action.first.pControl, action.second);
        if (!*alive) break;
    }
    return G_SOURCE_REMOVE;
}

bool CAtkBridge::SetText(const _tagAccessibleKey& key, const std::wstring& sText)
{
    const _tagAccessibleNode* node = Node(key);
    // Same check as for actions, but the text is set synchronously and the sink's answer is
    // returned.
    if (node == nullptr || node->info.pControl != key.pControl) return false;
    return m_pSink->OnShellAccessibleSetText(key.pControl, sText);
}

bool CAtkBridge::IsWindowActive() const { return gtk_window_is_active(GTK_WINDOW(m_pWindow)) != FALSE; }

void CAtkBridge::GetClientOrigin(int& x, int& y) const
{
    x = y = 0;
    // Stays at (0, 0) while the drawing area has no GdkWindow.
    if (GdkWindow* w = gtk_widget_get_window(m_pSurface)) gdk_window_get_origin(w, &x, &y);
}

// GTK's accessible for the window; it is not held in m_mapObjects and not released by the bridge.
AtkObject* CAtkBridge::WindowObject() const { return gtk_widget_get_accessible(m_pWindow); }

AtkObject* CAtkBridge::ExistingObject(const _tagAccessibleKey& key) const
{
    if (key.IsWindow()) return WindowObject();
    auto it = m_mapObjects.find(key);
    return it != m_mapObjects.end() ? it->second : nullptr;
}

// Recursing up to the window builds each ancestor first, so every new object gets its parent
// object. The map keeps the reference from creation. Returns null when the key or its parent is
// not in the tree.
AtkObject* CAtkBridge::ObjectOf(const _tagAccessibleKey& key)
{
    if (AtkObject* existing = ExistingObject(key)) return existing;
    const _tagAccessibleNode* node = m_tracker.Find(key);
    _tagAccessibleKey parent;
    int index = 0;
    if (node == nullptr || !m_tracker.FindParent(key, parent, index)) return nullptr;
    AtkObject* parentObject = ObjectOf(parent);
    AtkObject* object = NewAtkNodeObject(this, key, node->info, parentObject);
    m_mapObjects.emplace(key, object);
    return object;
}

void CAtkBridge::DropVanishedObjects()
{
    for (auto it = m_mapObjects.begin(); it != m_mapObjects.end();) {
        if (m_tracker.Find(it->first) != nullptr) {
            ++it;
            continue;
        }
        Retire(it->second);
        // erase returns the next iterator, so removing entries does not break the walk.
        it = m_mapObjects.erase(it);
    }
}

void CAtkBridge::Announce(const std::wstring& sText)
{
    AtkObject* window = WindowObject();
    // The notification always sits at this index, after all the tree's children, matching
    // RefChild.
    const int count = static_cast<int>(m_tracker.GetTree().vecChildren.size());
    // A new notification each time: a reader speaks one when it appears.
    if (m_pNotification != nullptr) {
        g_signal_emit_by_name(window, "children-changed::remove", count, m_pNotification);
        Retire(m_pNotification);
        m_pNotification = nullptr;
    }
    // Set before the new object exists, so its name reads the new text.
    m_sAnnouncement = sText;
    m_pNotification = NewAtkNotificationObject(this, window);
    g_signal_emit_by_name(window, "children-changed::add", count, m_pNotification);
    atk_object_notify_state_change(m_pNotification, ATK_STATE_SHOWING, TRUE);
}

// Most cases signal only about objects a tool already holds. Objects are created here only for
// additions under a known parent and for focus changes.
void CAtkBridge::Emit(const _tagAccessibleEvent& ev)
{
    switch (ev.eType) {
        case ACCEVENT_ADDED:
        case ACCEVENT_REMOVED: {
            // Only a parent a tool has seen has children it may know.
            AtkObject* parent = ExistingObject(ev.parent);
            if (parent == nullptr) break;
            const bool added = ev.eType == ACCEVENT_ADDED;
            AtkObject* child = added ? ObjectOf(ev.key) : ExistingObject(ev.key);
            if (child == nullptr) break;
            g_signal_emit_by_name(parent, added ? "children-changed::add" : "children-changed::remove",
                                  ev.iIndex, child);
            break;
        }
        case ACCEVENT_NAME:
        case ACCEVENT_DESCRIPTION:
            if (AtkObject* object = ExistingObject(ev.key))
                g_object_notify(G_OBJECT(object),
                                ev.eType == ACCEVENT_NAME ? "accessible-name" : "accessible-description");
            break;
        case ACCEVENT_STATE: {
            const bool focus = ev.uState == ACCSTATE_FOCUSED;
            // While the window is inactive, focus events are dropped, matching AddAtkStates, which
            // then hides FOCUSED.
            if (focus && !IsWindowActive()) break;
            // A focus change is news even about an object no tool has seen.
            AtkObject* object = focus ? ObjectOf(ev.key) : ExistingObject(ev.key);
            if (object == nullptr) break;
            atk_object_notify_state_change(object, AtkStateOf(ev.uState), ev.bOn ? TRUE : FALSE);
            // Paired states mirror AddAtkStates: enabled is also sent as sensitive, and expanded
            // is sent as the opposite of collapsed.
            if (ev.uState == ACCSTATE_ENABLED)
                atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, ev.bOn ? TRUE : FALSE);
            if (ev.uState == ACCSTATE_EXPANDED)
                atk_object_notify_state_change(object, ATK_STATE_COLLAPSED, ev.bOn ? FALSE : TRUE);
            break;
        }
        case ACCEVENT_VALUE: {
            AtkObject* object = ExistingObject(ev.key);
            const _tagAccessibleNode* node = m_tracker.Find(ev.key);
            // Only objects created with the value type get value signals.
            if (object == nullptr || node == nullptr || !ATK_IS_VALUE(object)) break;
            g_object_notify(G_OBJECT(object), "accessible-value");
            g_signal_emit_by_name(object, "value-changed", static_cast<gdouble>(node->info.nValue),
                                  static_cast<const gchar*>(nullptr));
            break;
        }
        case ACCEVENT_TEXT: {
            AtkObject* object = ExistingObject(ev.key);
            const _tagAccessibleNode* node = m_tracker.Find(ev.key);
            if (object == nullptr || node == nullptr || !ATK_IS_TEXT(object)) break;
            // The change is reported as deleting all the old text and inserting all the new text,
            // both at offset 0. For example, "abc" to "abcd" gives delete (0, 3) then insert (0,
            // 4).
            if (ev.nOldLength > 0) g_signal_emit_by_name(object, "text-changed::delete", 0, ev.nOldLength);
            if (!node->info.sText.empty())
                g_signal_emit_by_name(object, "text-changed::insert", 0,
                                      static_cast<gint>(node->info.sText.size()));
            break;
        }
        case ACCEVENT_CARET:
            if (AtkObject* object = ExistingObject(ev.key); object != nullptr && ATK_IS_TEXT(object))
                g_signal_emit_by_name(object, "text-caret-moved", ev.iIndex);
            break;
        case ACCEVENT_ANNOUNCE:
            // The announcement is sent as a fresh notification child of the window, not as a
            // signal on the control.
            Announce(ev.sText);
            break;
    }
}
