// CPaintManagerUI: message routing to controls, fonts and defaults, focus and
// keyboard navigation, hot and captured controls, pop-ups and the message loop.
#include "ui/toolkit/PaintManagerUI.h"

#include <algorithm>
#include <mutex>

#include "platform/PathSeparator.h"
#include "ui/toolkit/TextMarkup.h"
#include "ui/toolkit/WindowWnd.h"

namespace {

// Process-wide settings; made on first use so that static initialisers of
// other files (tests, start-up) may already set them.
struct TShared {
    // The mutex guards both fields; every accessor below locks it before reading or writing.
    std::mutex mtx;
    std::wstring sResourcePath;
    std::map<int, TFontInfo> mapFonts;
};

TShared& Shared()
{
    // A function-local static is built on its first call, and C++ makes that first construction
    // thread-safe.
    static TShared s_shared;
    return s_shared;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

// The alive flag is set false first, so callers up the stack that hold a copy (SendNotify,
// SetFocus, MessageHandler) stop touching this manager. The pointers are cleared before the tree
// is deleted.
CPaintManagerUI::~CPaintManagerUI()
{
    *m_pAlive = false;
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    m_pPopup = nullptr;
    m_pFocus = m_pHot = m_pCapture = nullptr;
    // The window is detached only if it still points at this manager, so a window that another
    // manager has taken over keeps its manager.
    if (CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd); w != nullptr && w->GetAttachedManager() == this)
        w->AttachManager(nullptr);
    // The tree is deleted without a manager so that deleting controls does not call back here.
    if (root != nullptr) {
        root->SetManager(nullptr, nullptr);
        delete root;
    }
}

// A trailing separator is appended, so callers can add file names directly; "res" becomes "res"
// plus the platform separator. An empty path stays empty.
void CPaintManagerUI::SetResourcePath(const std::wstring& sFolder)
{
    TShared& sh = Shared();
    std::lock_guard<std::mutex> lock(sh.mtx);
    sh.sResourcePath = sFolder;
    if (!sh.sResourcePath.empty() && !platform::IsPathSeparator(sh.sResourcePath.back()))
        sh.sResourcePath += platform::kPathSeparator;
}

// A copy is returned under the lock, so a later SetResourcePath on another thread does not change
// it.
std::wstring CPaintManagerUI::GetResourcePath()
{
    TShared& sh = Shared();
    std::lock_guard<std::mutex> lock(sh.mtx);
    return sh.sResourcePath;
}

// The quit request is cleared after the loop ends; without that, a later MessageLoop call would
// return at once.
void CPaintManagerUI::MessageLoop()
{
    CWindowWnd::RunLoopUntil([]() { return CWindowWnd::IsQuitRequested(); });
    CWindowWnd::ClearQuitRequest();
}

void CPaintManagerUI::Init(HWND hWnd)
{
    // The handle is stored even when no CWindowWnd wraps it. In that case no manager is attached,
    // and window-dependent calls fall back or do nothing.
    m_hWnd = hWnd;
    if (CWindowWnd* w = CWindowWnd::FromHandle(hWnd)) w->AttachManager(this);
}

// A different old root is unlinked and deleted after every pointer into it is cleared. Passing the
// current root again just re-attaches it. Clearing m_bInitSent lets the new root get "windowinit"
// again.
bool CPaintManagerUI::AttachDialog(CControlUI* pRoot)
{
    if (pRoot == nullptr) return false;
    if (m_pRoot != nullptr && m_pRoot != pRoot) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        m_pFocus = m_pHot = m_pCapture = nullptr;
        m_pPopup = nullptr;
        old->SetManager(nullptr, nullptr);
        delete old;
    }
    m_pRoot = pRoot;
    m_bInitSent = false;
    pRoot->SetManager(this, nullptr);
    if (CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd)) {
        // A round corner set before the window existed is applied now.
        if (m_szRoundCorner.cx > 0 || m_szRoundCorner.cy > 0)
            w->SetRoundCorner(m_szRoundCorner.cx, m_szRoundCorner.cy);
        // If the window is already visible, "windowinit" goes out right away; otherwise it waits
        // for OnWindowShown.
        NeedUpdate();
        if (w->IsWindowVisible()) OnWindowShown();
    } else {
        NeedUpdate();
    }
    return true;
}

// Null and an already-registered listener are both refused with false, so each listener is called
// at most once per message.
bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier)
{
    if (pNotifier == nullptr) return false;
    for (INotifyUI* p : m_vecNotifiers)
        if (p == pNotifier) return false;
    m_vecNotifiers.push_back(pNotifier);
    return true;
}

// Only the first match is removed; false means the listener was not registered.
bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier)
{
    for (size_t i = 0; i < m_vecNotifiers.size(); ++i) {
        if (m_vecNotifiers[i] == pNotifier) {
            m_vecNotifiers.erase(m_vecNotifiers.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, const std::wstring& sType, WPARAM wParam,
                                 LPARAM lParam)
{
    TNotifyUI msg;
    msg.sType = sType;
    msg.pSender = pControl;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // A listener may remove listeners or close the window; the copy keeps the walk valid.
    std::vector<INotifyUI*> listeners = m_vecNotifiers;
    // The flag is checked before each listener, so the walk stops once a listener has destroyed
    // the manager.
    std::shared_ptr<bool> alive = m_pAlive;
    for (INotifyUI* p : listeners) {
        if (!*alive) return;
        // A listener removed by an earlier one during this walk is skipped. One added during the
        // walk is not in the copy and does not get this message.
        bool stillListening = false;
        for (INotifyUI* q : m_vecNotifiers) stillListening = stillListening || q == p;
        if (stillListening) p->Notify(msg);
    }
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& sName) const
{
    return m_pRoot != nullptr ? m_pRoot->FindControl(sName) : nullptr;
}

// Layout is brought up to date first, so the hit test uses current positions.
CControlUI* CPaintManagerUI::FindControl(POINT pt)
{
    UpdateLayout();
    return m_pRoot != nullptr ? m_pRoot->FindControlAt(pt) : nullptr;
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy)
{
    m_szRoundCorner = SIZE{cx, cy};
    if (CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd)) w->SetRoundCorner(cx, cy);
}

SIZE CPaintManagerUI::GetClientSize() const
{
    if (CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd)) {
        RECT rc = w->GetClientRect();
        return SIZE{RectWidth(rc), RectHeight(rc)};
    }
    return m_szInitWindowSize;
}

// The caption's right edge is an inset from the client width. With a client 800 wide and
// m_rcCaption {0,0,100,30}, the caption covers x 0..700 and y 0..30. Inside it, the open pop-up
// and enabled interactive controls stay client area so they still get clicks; the rest drags the
// window.
LRESULT CPaintManagerUI::CaptionHitTest(POINT pt)
{
    SIZE client = GetClientSize();
    RECT rcCaption{m_rcCaption.left, m_rcCaption.top, client.cx - m_rcCaption.right, m_rcCaption.bottom};
    if (!PtInRect(rcCaption, pt)) return HTCLIENT;
    if (m_pPopup != nullptr && PtInRect(m_pPopup->GetPopupRect(), pt)) return HTCLIENT;
    CControlUI* p = FindControl(pt);
    if (p != nullptr && p->IsInteractive() && p->IsEnabled()) return HTCLIENT;
    return HTCAPTION;
}

// A window font replaces any earlier one with the same id and hides a shared font of that id.
void CPaintManagerUI::AddFont(int id, const TFontInfo& font) { m_mapFonts[id] = font; }

// Lookup order is this window's fonts, then the shared table, then a default TFontInfo.
TFontInfo CPaintManagerUI::GetFontInfo(int id) const
{
    auto it = m_mapFonts.find(id);
    if (it != m_mapFonts.end()) return it->second;
    return GetSharedFontInfo(id);
}

void CPaintManagerUI::AddSharedFont(int id, const TFontInfo& font)
{
    TShared& sh = Shared();
    std::lock_guard<std::mutex> lock(sh.mtx);
    sh.mapFonts[id] = font;
}

TFontInfo CPaintManagerUI::GetSharedFontInfo(int id)
{
    TShared& sh = Shared();
    std::lock_guard<std::mutex> lock(sh.mtx);
    auto it = sh.mapFonts.find(id);
    // An unknown id yields a default-constructed TFontInfo, never an error.
    return it != sh.mapFonts.end() ? it->second : TFontInfo{};
}

TFontInfo CPaintManagerUI::GetDefaultFontInfo() { return TFontInfo{}; }

// A later list for the same control name replaces the earlier one.
void CPaintManagerUI::AddDefaultAttributeList(const std::wstring& sControlName, const std::wstring& sList)
{
    m_mapDefaultAttrs[sControlName] = sList;
}

std::wstring CPaintManagerUI::GetDefaultAttributeList(const std::wstring& sControlName) const
{
    auto it = m_mapDefaultAttrs.find(sControlName);
    return it != m_mapDefaultAttrs.end() ? it->second : std::wstring();
}

// Null clears the focus. A hidden or disabled target is refused and the old focus stays. m_pFocus
// changes before the events, so handlers already see the new focus.
void CPaintManagerUI::SetFocus(CControlUI* pControl)
{
    if (pControl == m_pFocus) return;
    if (pControl != nullptr && (!pControl->IsVisible() || !pControl->IsEnabled())) return;
    CControlUI* old = m_pFocus;
    m_pFocus = pControl;
    std::shared_ptr<bool> alive = m_pAlive;
    if (old != nullptr) {
        SendEvent(old, UIEVENT_KILLFOCUS, POINT{});
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
        if (!*alive) return;
    }
    // If a kill-focus handler moved the focus elsewhere, pControl gets no set-focus event.
    if (m_pFocus != nullptr && m_pFocus == pControl) {
        SendEvent(pControl, UIEVENT_SETFOCUS, POINT{});
        SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
        if (!*alive) return;
    }
    // The input-method area follows the caret of the new focus, or is turned off when there is
    // none.
    UpdateImeArea();
}

// Tab stops are collected in tree order after layout, and the walk wraps around. With 3 stops and
// the focus on index 0, backward gives (0+3-1)%3 = 2. With no focus among the stops, forward picks
// the first stop and backward the last. The result is true even if SetFocus refuses the stop.
bool CPaintManagerUI::MoveFocus(bool bForward)
{
    if (m_pRoot == nullptr) return false;
    UpdateLayout();
    std::vector<CControlUI*> stops;
    m_pRoot->GetTabStops(stops);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m_pFocus);
    size_t next = 0;
    if (it == stops.end())
        next = bForward ? 0 : stops.size() - 1;
    else if (bForward)
        next = (static_cast<size_t>(it - stops.begin()) + 1) % stops.size();
    else
        next = (static_cast<size_t>(it - stops.begin()) + stops.size() - 1) % stops.size();
    SetFocus(stops[next]);
    return true;
}

// The default button is the first one the tree search accepts that is enabled and visible up its
// whole parent chain.
CControlUI* CPaintManagerUI::GetDefaultButton() const
{
    if (m_pRoot == nullptr) return nullptr;
    return m_pRoot->FindControlIf(
        [](CControlUI* c) { return c->IsDefaultButton() && c->IsEnabled() && c->IsVisibleInTree(); });
}

// The shell is told either the focused control's caret rectangle or that there is no caret.
void CPaintManagerUI::UpdateImeArea()
{
    CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd);
    if (w == nullptr || w->GetShell() == nullptr) return;
    RECT rcCaret{};
    bool caret = m_pFocus != nullptr && m_pFocus->GetCaret(rcCaret);
    w->GetShell()->SetImeArea(caret, rcCaret);
}

// No control, or a disabled one, gets the arrow cursor.
void CPaintManagerUI::UpdateCursor(CControlUI* pOver)
{
    CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd);
    if (w == nullptr || w->GetShell() == nullptr) return;
    E_UICURSOR cursor = UICURSOR_ARROW;
    if (pOver != nullptr && pOver->IsEnabled()) cursor = pOver->GetCursor();
    w->GetShell()->SetCursor(cursor);
}

// m_pPopup is cleared before ClosePopup, so a call back into this method from the old pop-up finds
// nothing left to close.
void CPaintManagerUI::SetPopupControl(CControlUI* pControl)
{
    if (m_pPopup != nullptr && m_pPopup != pControl) {
        CControlUI* old = m_pPopup;
        m_pPopup = nullptr;
        old->ClosePopup();
    }
    m_pPopup = pControl;
    Invalidate();
}

void CPaintManagerUI::Invalidate(const RECT& rc)
{
    if (CWindowWnd* w = CWindowWnd::FromHandle(m_hWnd); w != nullptr && w->GetShell() != nullptr)
        w->GetShell()->Invalidate(rc);
}

// The whole client area is invalidated.
void CPaintManagerUI::Invalidate()
{
    SIZE sz = GetClientSize();
    Invalidate(RECT{0, 0, sz.cx, sz.cy});
}

// Layout is deferred: only the flag is set here, and the next UpdateLayout, paint or hit test
// performs it.
void CPaintManagerUI::NeedUpdate()
{
    m_bUpdateNeeded = true;
    Invalidate();
}

// Nothing happens when no layout is pending, when there is no root, when called again from inside
// SetPos, or while the client area is empty; in the last case the flag stays set for later. The
// flag is cleared before SetPos, so a NeedUpdate during layout asks for another pass.
void CPaintManagerUI::UpdateLayout()
{
    if (!m_bUpdateNeeded || m_pRoot == nullptr || m_bInLayout) return;
    SIZE sz = GetClientSize();
    if (sz.cx <= 0 || sz.cy <= 0) return;
    m_bInLayout = true;
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(RECT{0, 0, sz.cx, sz.cy});
    m_bInLayout = false;
}

// The target and area are kept for the next WM_PAINT; without a target, WM_PAINT is left
// unhandled.
void CPaintManagerUI::SetRenderTarget(IUIRender* pRender, const RECT& rcPaint)
{
    m_pRender = pRender;
    m_rcPaint = rcPaint;
}

// The pop-up is painted after the tree, so it lies on top of it.
void CPaintManagerUI::PaintAll(IUIRender& render, const RECT& rcPaint)
{
    UpdateLayout();
    if (m_pRoot != nullptr && m_pRoot->IsVisible()) m_pRoot->DoPaint(render, rcPaint);
    if (m_pPopup != nullptr) m_pPopup->PaintPopup(render);
    if (m_pFocus != nullptr) UpdateImeArea();
}

// "windowinit" goes out once per attached root, after a first layout, so listeners see placed
// controls.
void CPaintManagerUI::OnWindowShown()
{
    if (m_bInitSent || m_pRoot == nullptr) return;
    m_bInitSent = true;
    UpdateLayout();
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
}

// Every pointer the manager holds to pControl, or to a control below it in the tree, is dropped.
void CPaintManagerUI::ReapControl(CControlUI* pControl)
{
    if (m_pFocus == pControl) m_pFocus = nullptr;
    if (m_pHot == pControl) m_pHot = nullptr;
    if (m_pCapture == pControl) m_pCapture = nullptr;
    if (m_pPopup == pControl) m_pPopup = nullptr;
    if (m_pRoot == pControl) m_pRoot = nullptr;
    // A deleted container takes its items along; anything we hold below it goes too.
    for (CControlUI** pp : {&m_pFocus, &m_pHot, &m_pCapture}) {
        for (CControlUI* c = *pp; c != nullptr; c = c->GetParent()) {
            if (c == pControl) {
                *pp = nullptr;
                break;
            }
        }
    }
    // The pop-up's chain is walked the same way, since the pop-up may belong to an item of
    // pControl.
    if (m_pPopup != nullptr) {
        for (CControlUI* c = m_pPopup; c != nullptr; c = c->GetParent())
            if (c == pControl) {
                m_pPopup = nullptr;
                break;
            }
    }
}

// The event goes straight to the control's DoEvent; a null control is ignored.
void CPaintManagerUI::SendEvent(CControlUI* pControl, E_UIEVENT type, POINT pt, UINT chKey, UINT wKeyState)
{
    if (pControl == nullptr) return;
    TEventUI ev;
    ev.Type = type;
    ev.pSender = pControl;
    ev.ptMouse = pt;
    ev.chKey = chKey;
    ev.wKeyState = wKeyState;
    pControl->DoEvent(ev);
}

// Leave is sent before enter. If a leave handler changed the hot control, the enter event is
// skipped.
void CPaintManagerUI::SetHot(CControlUI* pControl, POINT pt)
{
    if (pControl == m_pHot) return;
    CControlUI* old = m_pHot;
    m_pHot = pControl;
    if (old != nullptr) SendEvent(old, UIEVENT_MOUSELEAVE, pt);
    if (m_pHot != nullptr && m_pHot == pControl) SendEvent(pControl, UIEVENT_MOUSEENTER, pt);
}

// Layout is refreshed so hit tests match what was painted.
void CPaintManagerUI::RouteMouse(UINT uMsg, POINT pt)
{
    UpdateLayout();
    if (m_pPopup != nullptr) {
        CControlUI* popup = m_pPopup;
        bool inside = PtInRect(popup->GetPopupRect(), pt);
        if (inside) {
            // Input inside the pop-up belongs to it, not to the controls below.
            TEventUI ev;
            ev.pSender = popup;
            ev.ptMouse = pt;
            // Other messages inside the pop-up are dropped.
            if (uMsg == WM_MOUSEMOVE)
                ev.Type = UIEVENT_MOUSEMOVE;
            else if (uMsg == WM_LBUTTONDOWN)
                ev.Type = UIEVENT_BUTTONDOWN;
            else if (uMsg == WM_LBUTTONDBLCLK)
                ev.Type = UIEVENT_DBLCLICK;
            else if (uMsg == WM_LBUTTONUP)
                ev.Type = UIEVENT_BUTTONUP;
            else
                return;
            // The pointer over the pop-up always shows the arrow cursor.
            if (uMsg == WM_MOUSEMOVE) UpdateCursor(nullptr);
            popup->DoPopupEvent(ev);
            return;
        }
        // A press outside closes the pop-up; a press on its control is the control's own toggle.
        if ((uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) && !PtInRect(popup->GetPos(), pt)) {
            // The press that closed the pop-up is not passed on to the control under it.
            popup->ClosePopup();
            return;
        }
    }

    CControlUI* target = m_pRoot != nullptr ? m_pRoot->FindControlAt(pt) : nullptr;
    switch (uMsg) {
        case WM_MOUSEMOVE:
            SetHot(target, pt);
            // During a drag the captured control keeps both the cursor and the moves, even outside
            // its own rectangle.
            UpdateCursor(m_pCapture != nullptr ? m_pCapture : target);
            if (m_pCapture != nullptr)
                SendEvent(m_pCapture, UIEVENT_MOUSEMOVE, pt);
            else if (target != nullptr)
                SendEvent(target, UIEVENT_MOUSEMOVE, pt);
            break;
        case WM_MOUSELEAVE:
            SetHot(nullptr, pt);
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetHot(target, pt);
            // A press on empty space or on a disabled control changes only the hot control.
            if (target == nullptr || !target->IsEnabled()) return;
            // A press on a control that cannot take focus clears the focus.
            if (target->IsFocusable())
                SetFocus(target);
            else
                SetFocus(nullptr);
            // Focus handlers may have cleared the root; then nothing is captured or pressed.
            if (m_pRoot == nullptr) return;
            // Capture makes later moves and the button-up go to the pressed control.
            m_pCapture = target;
            SendEvent(target, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt);
            break;
        case WM_LBUTTONUP: {
            // Capture is cleared before the event, so the handler already sees no capture.
            CControlUI* cap = m_pCapture;
            m_pCapture = nullptr;
            // The control's click handler may run a modal dialog or close the window.
            if (cap != nullptr) SendEvent(cap, UIEVENT_BUTTONUP, pt);
            break;
        }
        default:
            break;
    }
}

// The result is true when the message counts as handled.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    lRes = 0;
    // A handler reached from here may destroy the window and this manager;
    // the message then counts as handled so that the caller stops too.
    std::shared_ptr<bool> alive = m_pAlive;
    switch (uMsg) {
        case WM_PAINT:
            // Painting happens only after SetRenderTarget has given a target.
            if (m_pRender != nullptr) {
                PaintAll(*m_pRender, m_rcPaint);
                return true;
            }
            return false;
        case WM_SIZE:
            // A resize closes the pop-up, because its rectangle was placed for the old size.
            if (m_pPopup != nullptr) m_pPopup->ClosePopup();
            NeedUpdate();
            UpdateLayout();
            return false;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSELEAVE:
            RouteMouse(uMsg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Mouse messages count as unhandled unless the manager was destroyed while routing
            // them.
            return !*alive;
        case WM_MOUSEWHEEL:
            if (m_pPopup != nullptr) {
                // The signed high word of wParam is reduced to one step: +240 gives 1 and -120
                // gives -1. Only an open pop-up receives the wheel.
                int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
                TEventUI ev;
                ev.Type = UIEVENT_SCROLLWHEEL;
                ev.pSender = m_pPopup;
                ev.wParam = static_cast<WPARAM>(delta > 0 ? 1 : -1);
                m_pPopup->DoPopupEvent(ev);
            }
            return false;
        case WM_KEYDOWN:
            return HandleKeyDown(static_cast<UINT>(wParam));
        case WM_CHAR:
            if (m_pFocus != nullptr) {
                // The input-method area is refreshed after typing, since the caret may have moved.
                SendEvent(m_pFocus, UIEVENT_CHAR, POINT{}, static_cast<UINT>(wParam));
                if (!*alive) return true;
                UpdateImeArea();
            }
            return false;
        case WM_KILLFOCUS:
            // When the window loses the keyboard, any capture is dropped and the pop-up closes.
            m_pCapture = nullptr;
            if (m_pPopup != nullptr) m_pPopup->ClosePopup();
            return false;
        default:
            return false;
    }
}

bool CPaintManagerUI::HandleKeyDown(UINT vk)
{
    std::shared_ptr<bool> alive = m_pAlive;
    UINT mods = CWindowWnd::GetKeyModifiers();
    // An open pop-up takes every key but Tab (which moves the focus away and
    // so closes it); Escape and Enter end it whatever its control did.
    if (m_pPopup != nullptr && vk != VK_TAB) {
        CControlUI* popup = m_pPopup;
        TEventUI ev;
        ev.Type = UIEVENT_KEYDOWN;
        ev.pSender = popup;
        ev.chKey = vk;
        ev.wKeyState = mods;
        popup->DoPopupEvent(ev);
        if (!*alive) return true;
        if ((vk == VK_ESCAPE || vk == VK_RETURN) && m_pPopup == popup) popup->ClosePopup();
        return true;
    }
    // The focused control's WantsKey decides whether Tab and Enter reach it or do navigation.
    bool focusWants = m_pFocus != nullptr && m_pFocus->WantsKey(vk);
    if (vk == VK_TAB && !focusWants) {
        // Shift+Tab moves backward. The key counts as handled even when there is no tab stop.
        MoveFocus((mods & MK_SHIFT) == 0);
        return true;
    }
    // Enter activates the default button. With no default button, Enter falls through to the
    // focused control.
    if (vk == VK_RETURN && !focusWants) {
        if (CControlUI* def = GetDefaultButton()) {
            def->Activate();
            return true;
        }
    }
    if (m_pFocus == nullptr) return false;
    SendEvent(m_pFocus, UIEVENT_KEYDOWN, POINT{}, vk, mods);
    if (!*alive) return true;
    UpdateImeArea();
    // Keys the focus does not want still reach it but are reported unhandled.
    return focusWants;
}

std::wstring CPaintManagerUI::TranslateText(const std::wstring& sKey) const
{
    // An empty key would fetch a catalog's header entry.
    if (sKey.empty() || !m_fnTranslate) return sKey;
    return m_fnTranslate(sKey);
}

// Order: the layout's name, translated with spaces collapsed; then the accessible name of the
// named label control; then empty.
std::wstring CPaintManagerUI::GetAccessibleWindowName() const
{
    if (!m_sAccWindowName.empty()) return CollapseSpaces(TranslateText(m_sAccWindowName));
    if (!m_sAccWindowLabel.empty()) {
        if (const CControlUI* label = FindControl(m_sAccWindowLabel)) return label->GetAccessibleName();
    }
    return std::wstring();
}

std::wstring CPaintManagerUI::GetAccessibleWindowDescription() const
{
    return JoinAccessibleTexts(m_vecAccWindowDescribedBy);
}

// Unknown controls and empty names are skipped, and the rest are joined with single spaces; "Size"
// and "in MB" give "Size in MB".
std::wstring CPaintManagerUI::JoinAccessibleTexts(const std::vector<std::wstring>& vecControlNames) const
{
    std::wstring joined;
    for (const std::wstring& name : vecControlNames) {
        const CControlUI* control = FindControl(name);
        if (control == nullptr) continue;
        const std::wstring text = control->GetAccessibleName();
        if (text.empty()) continue;
        if (!joined.empty()) joined += L' ';
        joined += text;
    }
    return joined;
}
