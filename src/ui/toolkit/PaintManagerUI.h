// CPaintManagerUI: owns a window's control tree and routes paint, mouse and
// keyboard messages to it; keeps fonts, default attributes, the caption area
// and the notification listeners; runs the shared message loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/ControlUI.h"
#include "ui/toolkit/INotifyUI.h"
#include "ui/toolkit/UIDefs.h"

// One per window (usually a member of the window object), window thread only.
// Owns the attached root control and deletes it on destruction.
class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Resource folder of layouts and images, ending in '/'. Set once at start-up.
    static void SetResourcePath(const std::wstring& sFolder);
    static std::wstring GetResourcePath();
    // Runs the loop until PostQuitMessage.
    static void MessageLoop();

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWnd; }
    // Takes ownership of the tree (a previous one is deleted). False for null.
    bool AttachDialog(CControlUI* pRoot);
    CControlUI* GetRoot() const { return m_pRoot; }

    bool AddNotifier(INotifyUI* pNotifier);
    bool RemoveNotifier(INotifyUI* pNotifier);
    // Delivers a notification to every listener, in the order they were added.
    void SendNotify(CControlUI* pControl, const std::wstring& sType, WPARAM wParam = 0, LPARAM lParam = 0);

    CControlUI* FindControl(const std::wstring& sName) const;
    CControlUI* FindControl(POINT pt);

    // caption="l,t,r,b": margins from the left and right edges, top and height.
    const RECT& GetCaptionRect() const { return m_rcCaption; }
    void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
    SIZE GetRoundCorner() const { return m_szRoundCorner; }
    void SetRoundCorner(int cx, int cy);
    SIZE GetInitSize() const { return m_szInitWindowSize; }
    void SetInitSize(int cx, int cy) { m_szInitWindowSize = SIZE{cx, cy}; }
    SIZE GetClientSize() const;
    // HTCAPTION for a point inside the caption area that is not over an
    // enabled interactive control, HTCLIENT otherwise.
    LRESULT CaptionHitTest(POINT ptClient);

    // Fonts by layout number; an unknown number gives the shared font of that
    // number or else the default font.
    void AddFont(int id, const TFontInfo& font);
    bool HasFont(int id) const { return m_mapFonts.count(id) != 0; }
    TFontInfo GetFontInfo(int id) const;
    static void AddSharedFont(int id, const TFontInfo& font);
    static TFontInfo GetSharedFontInfo(int id);
    static TFontInfo GetDefaultFontInfo();

    // <Default name="Button" value="..."/> attribute lists by element name.
    void AddDefaultAttributeList(const std::wstring& sControlName, const std::wstring& sList);
    std::wstring GetDefaultAttributeList(const std::wstring& sControlName) const;

    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* pControl);
    // Moves the focus to the next (or previous) tab stop in layout order,
    // wrapping around; from no focus to the first (or last). False when the
    // window has no tab stop.
    bool MoveFocus(bool bForward);
    // The visible, enabled default button (default="true"), or null.
    CControlUI* GetDefaultButton() const;
    // The control whose pop-up is open (see CControlUI::GetPopupRect), or
    // null. Opening another closes the previous one.
    CControlUI* GetPopupControl() const { return m_pPopup; }
    void SetPopupControl(CControlUI* pControl);

    // Turns a layout's text key into the shown text for the texts the toolkit
    // itself hands out (accname, accdesc); without one keys stay as they are.
    void SetTextTranslator(std::function<std::wstring(const std::wstring&)> fnTranslate)
    {
        m_fnTranslate = std::move(fnTranslate);
    }
    std::wstring TranslateText(const std::wstring& sKey) const;
    // The window's accessible name from its layout: <Window accname="key">
    // (translated), else the shown text of the control <Window acclabel=
    // "name"> names; empty when the layout gives neither.
    void SetAccessibleWindowName(const std::wstring& sKey) { m_sAccWindowName = sKey; }
    void SetAccessibleWindowLabel(const std::wstring& sControlName) { m_sAccWindowLabel = sControlName; }
    std::wstring GetAccessibleWindowName() const;
    // The window's accessible description: the shown texts of the controls
    // <Window accdescribedby="name,name"> lists (a dialog's question and
    // body text); empty when the layout lists none.
    void SetAccessibleWindowDescribedBy(std::vector<std::wstring> vecControlNames)
    {
        m_vecAccWindowDescribedBy = std::move(vecControlNames);
    }
    std::wstring GetAccessibleWindowDescription() const;
    // The plain shown texts (accessible names) of the named controls in list
    // order, joined by a space; missing controls and empty texts are skipped.
    std::wstring JoinAccessibleTexts(const std::vector<std::wstring>& vecControlNames) const;

    void Invalidate(const RECT& rc);
    void Invalidate();
    void NeedUpdate();
    // Runs a pending layout pass over the whole tree.
    void UpdateLayout();

    // Handles paint, size, mouse, keyboard and focus messages for the tree.
    // Returns true when the message was consumed (lRes holds the result).
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Used by the window while it paints.
    void SetRenderTarget(IUIRender* pRender, const RECT& rcPaint);
    // Paints the tree and an open pop-up (also for off-screen rendering).
    void PaintAll(IUIRender& render, const RECT& rcPaint);
    // Sends "windowinit" once the tree is attached and the window shown.
    void OnWindowShown();
    // Forgets a control that is being deleted.
    void ReapControl(CControlUI* pControl);

private:
    void RouteMouse(UINT uMsg, POINT pt);
    void SetHot(CControlUI* pControl, POINT pt);
    void SendEvent(CControlUI* pControl, E_UIEVENT type, POINT pt, UINT chKey = 0, UINT wKeyState = 0);
    void UpdateImeArea();
    void UpdateCursor(CControlUI* pOver);
    bool HandleKeyDown(UINT vk);

    HWND m_hWnd = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pHot = nullptr;
    CControlUI* m_pCapture = nullptr;
    CControlUI* m_pPopup = nullptr;
    std::vector<INotifyUI*> m_vecNotifiers;
    std::map<int, TFontInfo> m_mapFonts;
    std::map<std::wstring, std::wstring> m_mapDefaultAttrs;
    RECT m_rcCaption;
    SIZE m_szRoundCorner;
    SIZE m_szInitWindowSize;
    bool m_bUpdateNeeded = true;
    bool m_bInitSent = false;
    bool m_bInLayout = false;
    std::function<std::wstring(const std::wstring&)> m_fnTranslate;
    std::wstring m_sAccWindowName;
    std::wstring m_sAccWindowLabel;
    std::vector<std::wstring> m_vecAccWindowDescribedBy;
    IUIRender* m_pRender = nullptr;
    RECT m_rcPaint;
    // Cleared on destruction: a listener that destroys the window (and this
    // manager with it) ends the notification walk safely.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
