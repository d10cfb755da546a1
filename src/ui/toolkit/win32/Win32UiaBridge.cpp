// CW32UiaBridge: providers made on demand, clients' calls carried to the
// window thread through the window's queue, actions run from the loop, and
// the tracker's changes raised as UI Automation events.
#include "ui/toolkit/win32/Win32UiaBridge.h"

#include "ui/toolkit/win32/Win32UiaProvider.h"

namespace {

// Private messages of the window: the payload stays in the link's queue, so
// a message that comes from anywhere else carries nothing to trust.
const UINT kCallMessage = WM_APP + 0x51;
const UINT kActionMessage = WM_APP + 0x52;
const UINT_PTR kRefreshTimer = 0x5541;
// One burst of repaints gives one set of events.
const UINT kRefreshDelayMs = 50;

void RunQueuedCalls(_tagW32UiaLink& link)
{
    for (;;) {
        _tagW32UiaLink::TCall* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            if (link.queue.empty()) return;
            call = link.queue.front();
            link.queue.pop_front();
        }
        // The caller waits in SendMessage until its own message is handled,
        // so its call stays valid while it runs here.
        HRESULT hr = link.pBridge != nullptr ? (*call->pFn)(*link.pBridge)
                                             : static_cast<HRESULT>(W32UIA_E_ELEMENTNOTAVAILABLE);
        std::lock_guard<std::mutex> lock(link.mutex);
        call->hr = hr;
        call->bDone = true;
    }
}

}  // namespace

HRESULT W32UiaOnWindowThread(_tagW32UiaLink& link, const std::function<HRESULT(CW32UiaBridge&)>& fn)
{
    if (GetCurrentThreadId() == link.dwThread) {
        if (link.pBridge == nullptr) return static_cast<HRESULT>(W32UIA_E_ELEMENTNOTAVAILABLE);
        return fn(*link.pBridge);
    }
    _tagW32UiaLink::TCall call;
    call.pFn = &fn;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        link.queue.push_back(&call);
    }
    // Returns once the window thread handled the message, or at once when
    // the window is gone; either way the call is no longer queued after.
    SendMessageW(link.hWnd, kCallMessage, 0, 0);
    std::lock_guard<std::mutex> lock(link.mutex);
    if (!call.bDone) {
        for (auto it = link.queue.begin(); it != link.queue.end(); ++it)
            if (*it == &call) {
                link.queue.erase(it);
                break;
            }
    }
    return call.hr;
}

CW32UiaBridge::CW32UiaBridge(HWND hWnd, IW32UiaSource* pSource, std::function<int()> fnScale)
    : m_pLink(std::make_shared<_tagW32UiaLink>()), m_pSource(pSource), m_fnScale(std::move(fnScale))
{
    m_pLink->hWnd = hWnd;
    m_pLink->dwThread = GetCurrentThreadId();
    m_pLink->pBridge = this;
}

CW32UiaBridge::~CW32UiaBridge()
{
    *m_pAlive = false;
    m_pLink->pBridge = nullptr;
    if (m_bTimer) KillTimer(m_pLink->hWnd, kRefreshTimer);
    const _tagW32UiaImports& uia = W32UiaImports();
    // Clients holding a provider are told it is gone, and the system drops
    // the window's root: no call reaches this bridge after.
    for (auto& entry : m_mapProviders) {
        if (uia.DisconnectProvider != nullptr) uia.DisconnectProvider(entry.second);
        entry.second->Release();
    }
    if (uia.ReturnRawElementProvider != nullptr) uia.ReturnRawElementProvider(m_pLink->hWnd, 0, 0, nullptr);
    // Calls that were queued meanwhile find no bridge.
    RunQueuedCalls(*m_pLink);
}

bool CW32UiaBridge::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (uMsg == WM_GETOBJECT && static_cast<LONG>(lParam) == W32UIA_ROOT_OBJECT_ID) {
        const _tagW32UiaImports& uia = W32UiaImports();
        CW32UiaProvider* root = Provider(0);
        result = root != nullptr && uia.ReturnRawElementProvider != nullptr
                     ? uia.ReturnRawElementProvider(m_pLink->hWnd, wParam, lParam, root)
                     : 0;
        if (root != nullptr) root->Release();
        return true;
    }
    if (uMsg == kCallMessage) {
        RunQueuedCalls(*m_pLink);
        result = 0;
        return true;
    }
    if (uMsg == kActionMessage) {
        RunActions();
        result = 0;
        return true;
    }
    if (uMsg == WM_TIMER && wParam == kRefreshTimer) {
        KillTimer(m_pLink->hWnd, kRefreshTimer);
        m_bTimer = false;
        RefreshAndRaise();
        result = 0;
        return true;
    }
    return false;
}

void CW32UiaBridge::OnChanged()
{
    m_pSource->Invalidate();
    ScheduleRefresh(kRefreshDelayMs);
}

void CW32UiaBridge::OnFocus(bool bIn)
{
    // Back in the window: the focused control is told again.
    if (bIn) m_pSource->RepeatFocus();
    m_pSource->Invalidate();
    ScheduleRefresh(0);
}

void CW32UiaBridge::ScheduleRefresh(UINT uDelayMs)
{
    if (m_bTimer) return;
    m_bTimer = SetTimer(m_pLink->hWnd, kRefreshTimer, uDelayMs, nullptr) != 0;
}

void CW32UiaBridge::Sync()
{
    const size_t before = m_vecPending.size();
    m_pSource->Refresh(m_vecPending);
    // Raised from the loop, never inside a client's call.
    if (m_vecPending.size() != before) ScheduleRefresh(0);
}

void CW32UiaBridge::RefreshAndRaise()
{
    m_pSource->Refresh(m_vecPending);
    std::vector<_tagW32UiaEvent> events;
    events.swap(m_vecPending);
    DropVanished();
    const _tagW32UiaImports& uia = W32UiaImports();
    if (uia.ClientsAreListening == nullptr || !uia.ClientsAreListening()) return;
    for (const _tagW32UiaEvent& ev : events) {
        const _tagW32UiaNode* node = m_pSource->Node(ev.iId);
        if (node == nullptr) continue;
        if (ev.bFocus && !IsWindowFocused()) continue;
        CW32UiaProvider* provider = Provider(ev.iId);
        if (provider == nullptr) continue;
        if (ev.bFocus) {
            if (uia.RaiseAutomationEvent != nullptr)
                uia.RaiseAutomationEvent(provider, W32UIA_EVENT_FOCUS_CHANGED);
        } else if (uia.RaisePropertyChangedEvent != nullptr) {
            VARIANT before, now;
            VariantInit(&before);
            VariantInit(&now);
            if (SUCCEEDED(W32UiaPropertyOf(*this, *node, ev.iProperty, &now)))
                uia.RaisePropertyChangedEvent(provider, ev.iProperty, before, now);
            VariantClear(&now);
        }
        provider->Release();
    }
}

void CW32UiaBridge::DropVanished()
{
    const _tagW32UiaImports& uia = W32UiaImports();
    for (auto it = m_mapProviders.begin(); it != m_mapProviders.end();) {
        if (m_pSource->Node(it->first) != nullptr) {
            ++it;
            continue;
        }
        if (uia.DisconnectProvider != nullptr) uia.DisconnectProvider(it->second);
        it->second->Release();
        it = m_mapProviders.erase(it);
    }
}

const _tagW32UiaNode* CW32UiaBridge::Node(int iId)
{
    Sync();
    return m_pSource->Node(iId);
}

CW32UiaProvider* CW32UiaBridge::Provider(int iId)
{
    if (Node(iId) == nullptr) return nullptr;
    auto it = m_mapProviders.find(iId);
    if (it == m_mapProviders.end()) it = m_mapProviders.emplace(iId, new CW32UiaProvider(m_pLink, iId)).first;
    it->second->AddRef();
    return it->second;
}

bool CW32UiaBridge::QueueAction(int iId, E_W32UIAACT eAction)
{
    // Run from the loop, never inside the client's call: an action may open
    // a modal dialog, and the client waits for the answer.
    m_vecActions.emplace_back(iId, eAction);
    if (!m_bActionsPosted) m_bActionsPosted = PostMessageW(m_pLink->hWnd, kActionMessage, 0, 0) != FALSE;
    return true;
}

void CW32UiaBridge::RunActions()
{
    m_bActionsPosted = false;
    std::vector<std::pair<int, E_W32UIAACT>> actions;
    actions.swap(m_vecActions);
    std::shared_ptr<bool> alive = m_pAlive;
    for (const auto& action : actions) {
        const _tagW32UiaNode* node = Node(action.first);
        if (node == nullptr || node->aActions[action.second] == 0) continue;
        m_pSource->Act(action.first, node->aActions[action.second]);
        if (!*alive) return;
        m_pSource->Invalidate();
    }
}

bool CW32UiaBridge::SetText(int iId, const std::wstring& sText)
{
    const bool bSet = m_pSource->SetText(iId, sText);
    m_pSource->Invalidate();
    return bSet;
}

UiaRect CW32UiaBridge::ScreenRect(const _tagW32UiaNode& node) const
{
    POINT origin{0, 0};
    ClientToScreen(m_pLink->hWnd, &origin);
    const int s = m_fnScale();
    UiaRect rc{};
    rc.left = origin.x + node.left * s;
    rc.top = origin.y + node.top * s;
    rc.width = (node.right - node.left) * s;
    rc.height = (node.bottom - node.top) * s;
    if (node.iParent < 0) {
        // The window's own node is in screen coordinates of the system's window.
        RECT wr{};
        GetWindowRect(m_pLink->hWnd, &wr);
        rc = UiaRect{double(wr.left), double(wr.top), double(wr.right - wr.left), double(wr.bottom - wr.top)};
    }
    return rc;
}

int CW32UiaBridge::NodeAt(double x, double y)
{
    const _tagW32UiaNode* node = Node(0);
    if (node == nullptr) return -1;
    UiaRect rc = ScreenRect(*node);
    if (x < rc.left || y < rc.top || x >= rc.left + rc.width || y >= rc.top + rc.height) return -1;
    for (;;) {
        const _tagW32UiaNode* inner = nullptr;
        // The last child on top: later controls are drawn over earlier ones.
        for (auto it = node->vecChildren.rbegin(); it != node->vecChildren.rend() && inner == nullptr; ++it) {
            const _tagW32UiaNode* child = m_pSource->Node(*it);
            if (child == nullptr || child->bOffscreen) continue;
            rc = ScreenRect(*child);
            if (x >= rc.left && y >= rc.top && x < rc.left + rc.width && y < rc.top + rc.height)
                inner = child;
        }
        if (inner == nullptr) return node->iId;
        node = inner;
    }
}

bool CW32UiaBridge::IsWindowFocused() const { return GetFocus() == m_pLink->hWnd; }
