// CBaseImpi: the part a top-level installer window shares with its siblings:
// translated control texts, the caption test, round corners, the maximised
// state buttons and text measuring in layout fonts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/UIlib.h"

// Names that the toolkit hands to assistive technology (the layouts'
// accname and accdesc keys) follow the language catalog, as shown texts do.
void UseCatalogTexts(CPaintManagerUI& manager);

// Translates the text key held in the user data of each named control of the
// manager and sets it as the control's text; names the layout lacks, and
// controls without a key, are skipped.
void RefreshControlTexts(CPaintManagerUI& manager, const std::vector<std::wstring>& vecNames);

// The caption rule of the installer's windows for a point in screen
// coordinates: inside the caption's left and right margins, below its top and
// above the client bottom, over a control whose class is not listed in
// vecClientClasses, the window is dragged (HTCAPTION); elsewhere HTCLIENT.
LRESULT CaptionHitTest(CWindowWnd& wnd, CPaintManagerUI& manager, POINT ptScreen,
                       const std::vector<std::wstring>& vecClientClasses);

// Owned by its window (a member base); window thread only.
class CBaseImpi {
public:
    CBaseImpi() = default;
    virtual ~CBaseImpi() = default;

    // Sets every registered control's text to the translation of its user data.
    void RefreshTexts();
    // Width and height of a whole text on one line in layout font iFont.
    SIZE MeasureText(int iFont, const std::wstring& sText);
    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

protected:
    // WM_NCHITTEST: buttons, options, texts, check boxes, combos and edits
    // are the client; everything else in the caption area drags the window.
    LRESULT OnNcHitTest(CWindowWnd& wnd, LPARAM lParam);
    // WM_SIZE: the window region gets the layout's round corners unless minimised.
    void OnSize(CWindowWnd& wnd, WPARAM wParam);
    // After the default handling of WM_SYSCOMMAND: "maxbtn" / "restorebtn"
    // follow the maximised state when it changed. hWnd is the window's handle
    // from before the command, which may have destroyed the window (and the
    // object with it): then nothing is touched.
    void FollowMaximizedState(CWindowWnd* pWnd, HWND hWnd, bool bWasMaximized);
    // WM_CREATE of a top-level window: drops the caption style, attaches the
    // paint manager, builds the layout file (with the callback for custom
    // controls, if any), attaches the tree, adds the listener and sets the
    // window icon. False when the layout cannot be built.
    bool CreateFromLayout(CWindowWnd& wnd, const wchar_t* pstrLayout, IDialogBuilderCallback* pCallback,
                          INotifyUI* pListener);
    // WM_SYSCOMMAND: the window's default handling (fnDefault), then
    // FollowMaximizedState unless the command destroyed the window (and the
    // object with it).
    LRESULT OnSysCommand(CWindowWnd* pWnd, const std::function<LRESULT()>& fnDefault);

    std::vector<std::wstring> m_vecTextControls;
    CPaintManagerUI m_PaintManager;
};
