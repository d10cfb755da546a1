// CBaseImpi and the helpers shared with the dialogs: texts, caption test,
// round corners, maximised-state buttons, text measuring.
#include "ui/BaseImpi.h"

#include <algorithm>

#include "core/LanguageText.h"
#include "core/Singleton.h"

void UseCatalogTexts(CPaintManagerUI& manager)
{
    // The lambda holds no state of its own; each key is looked up in the catalog singleton when it
    // is translated.
    manager.SetTextTranslator([](const std::wstring& sKey) {
        // Read at each use, so a language switch needs no refresh.
        return Singleton<CLanguageText>::Instance().Translate(sKey);
    });
}

void RefreshControlTexts(CPaintManagerUI& manager, const std::vector<std::wstring>& vecNames)
{
    CLanguageText& texts = Singleton<CLanguageText>::Instance();
    for (const std::wstring& name : vecNames) {
        CControlUI* control = manager.FindControl(name);
        // An empty key would fetch the catalog's header entry.
        if (control == nullptr || control->GetUserData().empty()) continue;
        control->SetText(texts.Translate(control->GetUserData()));
    }
}

LRESULT CaptionHitTest(CWindowWnd& wnd, CPaintManagerUI& manager, POINT ptScreen,
                       const std::vector<std::wstring>& vecClientClasses)
{
    // The point is made relative to the window rectangle, which includes the non-client area.
    const RECT rcWindow = wnd.GetWindowRect();
    const POINT pt{ptScreen.x - rcWindow.left, ptScreen.y - rcWindow.top};
    const RECT rcClient = wnd.GetClientRect();
    const RECT& rcCaption = manager.GetCaptionRect();
    // The comparisons are strict. Example: with a client right of 800 and a caption right margin
    // of 120, x must be below 680. The caption's own bottom is not used; the client bottom limits
    // y.
    if (pt.x > rcClient.left + rcCaption.left && pt.x < rcClient.right - rcCaption.right &&
        pt.y > rcCaption.top && pt.y < rcClient.bottom) {
        CControlUI* control = manager.FindControl(pt);
        // A point over no control stays HTCLIENT, as does a point over a listed class.
        if (control != nullptr && std::find(vecClientClasses.begin(), vecClientClasses.end(),
                                            control->GetClass()) == vecClientClasses.end()) {
            return HTCAPTION;
        }
    }
    return HTCLIENT;
}

void CBaseImpi::RefreshTexts() { RefreshControlTexts(m_PaintManager, m_vecTextControls); }

SIZE CBaseImpi::MeasureText(int iFont, const std::wstring& sText)
{
    return CRenderEngine::GetTextSize(&m_PaintManager, sText, iFont);
}

LRESULT CBaseImpi::OnNcHitTest(CWindowWnd& wnd, LPARAM lParam)
{
    static const std::vector<std::wstring> kClientClasses = {L"ButtonUI",   L"OptionUI", L"TextUI",
                                                             L"CheckBoxUI", L"ComboUI",  L"EditUI"};
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so negative coordinates on monitors left of or
    // above the primary one stay correct.
    return CaptionHitTest(wnd, m_PaintManager, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                          kClientClasses);
}

void CBaseImpi::OnSize(CWindowWnd& wnd, WPARAM wParam)
{
    const SIZE corner = m_PaintManager.GetRoundCorner();
    // A zero corner size leaves the window region alone.
    if (wParam != SIZE_MINIMIZED && (corner.cx != 0 || corner.cy != 0) && !wnd.IsMinimized()) {
        wnd.SetRoundCorner(corner.cx, corner.cy);
    }
}

void CBaseImpi::FollowMaximizedState(CWindowWnd* pWnd, HWND hWnd, bool bWasMaximized)
{
    // Nothing changes unless the handle still maps to this window and the maximised state really
    // changed.
    if (CWindowWnd::FromHandle(hWnd) != pWnd || bWasMaximized == pWnd->IsMaximized()) return;
    const bool bMaximized = pWnd->IsMaximized();
    if (CControlUI* maxBtn = m_PaintManager.FindControl(L"maxbtn")) maxBtn->SetVisible(!bMaximized);
    if (CControlUI* restoreBtn = m_PaintManager.FindControl(L"restorebtn"))
        restoreBtn->SetVisible(bMaximized);
}

LRESULT CBaseImpi::OnSysCommand(CWindowWnd* pWnd, const std::function<LRESULT()>& fnDefault)
{
    // Both values are read before the default handling, because after it pWnd may point to a
    // deleted object and hWnd serves only as a key to look it up.
    const bool bWasMaximized = pWnd->IsMaximized();
    const HWND hWnd = pWnd->GetHWND();
    const LRESULT lRes = fnDefault();
    // A close from the system menu may have destroyed (and deleted) the
    // window by now: nothing of it may be touched any more.
    if (CWindowWnd::FromHandle(hWnd) == pWnd) FollowMaximizedState(pWnd, hWnd, bWasMaximized);
    return lRes;
}

bool CBaseImpi::CreateFromLayout(CWindowWnd& wnd, const wchar_t* pstrLayout,
                                 IDialogBuilderCallback* pCallback, INotifyUI* pListener)
{
    // The icon every installer window carries (resource 129).
    constexpr UINT kIconResource = 129;
    // Without WS_CAPTION the layout draws the caption; the clip styles keep child windows out of
    // the parent's painting.
    wnd.SetStyle((wnd.GetStyle() & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    m_PaintManager.Init(wnd.GetHWND());
    // The translator is installed before the layout is built, so the tree is created with it in
    // place.
    UseCatalogTexts(m_PaintManager);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(pstrLayout, nullptr, pCallback, &m_PaintManager);
    // On failure the manager stays initialised for the window, with no tree attached and no
    // listener added.
    if (root == nullptr) return false;
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(pListener);
    wnd.SetIcon(kIconResource);
    return true;
}
