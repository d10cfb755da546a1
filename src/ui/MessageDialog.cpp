// CMessageDialog: creation, answers, keys and the caption test of the question dialogs.
#include "ui/MessageDialog.h"

#include <vector>

#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "ui/BaseImpi.h"

namespace {

constexpr UINT kIconResource = 129;

}  // namespace

// The second answer may be empty, and then no button gives result 2.
CMessageDialog::CMessageDialog(std::wstring sFirstAnswer, std::wstring sSecondAnswer)
    : CBaseImpiEx(m_PaintManager),
      m_strFirstAnswer(std::move(sFirstAnswer)),
      m_strSecondAnswer(std::move(sSecondAnswer))
{
}

HWND CMessageDialog::CreateDialogWindow(HWND hWndParent, const wchar_t* pstrTitle, int cx, int cy)
{
    // A dialog closed by other means than its buttons must not leave an
    // earlier dialog's answer behind for its caller.
    Singleton<CInstallPublic>::Instance().SetWindowResult(0);
    // The window is created at 0,0; Run centres it afterwards.
    return Create(hWndParent, pstrTitle, UI_WNDSTYLE_DIALOG, 0, 0, 0, cx, cy);
}

int CMessageDialog::Run(HWND hWndParent, const wchar_t* pstrTitle, int cx, int cy)
{
    // A dialog that cannot be created answers 0, the same as the close button.
    if (CreateDialogWindow(hWndParent, pstrTitle, cx, cy) == nullptr) return 0;
    CenterWindow();
    ShowModal();
    // This is the value Notify stored for the button that closed the dialog, or the 0 left by
    // CreateDialogWindow.
    return Singleton<CInstallPublic>::Instance().GetWindowResult();
}

void CMessageDialog::CenterOver(const RECT& rcOwner)
{
    const RECT rc = GetWindowRect();
    // Example: an owner at 100 that is 600 wide and a dialog 400 wide give 100 + (600 - 400) / 2 =
    // 200.
    const int left = rcOwner.left + (RectWidth(rcOwner) - RectWidth(rc)) / 2;
    const int top = rcOwner.top + (RectHeight(rcOwner) - RectHeight(rc)) / 2;
    // Size and z-order are kept, and the dialog is not activated.
    SetWindowPos(left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMessageDialog::Notify(TNotifyUI& msg)
{
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender != nullptr) {
        const std::wstring& name = msg.pSender->GetName();
        CInstallPublic& context = Singleton<CInstallPublic>::Instance();
        if (name == L"closebtn") {
            context.SetWindowResult(0);
            Close(IDCLOSE);
        } else if (name == m_strFirstAnswer) {
            context.SetWindowResult(1);
            Close(IDOK);
        } else if (!m_strSecondAnswer.empty() && name == m_strSecondAnswer) {
            context.SetWindowResult(2);
            Close(IDCANCEL);
        }
    }
    // Every notification also reaches the base, whether or not a button matched.
    WindowImplBase::Notify(msg);
}

// Intentionally empty: callers keep dialogs as locals or temporaries, so the final message must
// not delete them.
void CMessageDialog::OnFinalMessage(HWND) {}

LRESULT CMessageDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    BOOL bHandled = TRUE;
    switch (uMsg) {
        case WM_NCHITTEST:
            return OnNcHitTest(uMsg, wParam, lParam, bHandled);
        case WM_NCLBUTTONDBLCLK:
            // This keeps a double-click on the dialog's caption from maximising it.
            return 0;
        case WM_SYSCOMMAND:
            return OnSysCommand(uMsg, wParam, lParam, bHandled);
        default:
            return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
}

LRESULT CMessageDialog::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Only Escape returns 1; Enter and every other key return 0.
    if (wParam == VK_ESCAPE) return 1;
    return 0;
}

LRESULT CMessageDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    static const std::vector<std::wstring> kClientClasses = {L"ButtonUI", L"OptionUI", L"CheckBoxUI",
                                                             L"ComboUI", L"EditUI"};
    bHandled = TRUE;
    // Controls of these classes are handed to CaptionHitTest along with the cursor, whose signed
    // coordinates GET_X_LPARAM and GET_Y_LPARAM take from lParam.
    return CaptionHitTest(*this, m_PaintManager, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                          kClientClasses);
}

LRESULT CMessageDialog::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The system caption is removed before the base builds the skin.
    SetStyle((GetStyle() & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    const LRESULT lRes = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    // When the base fails, its result is returned and nothing else is set up.
    if (lRes != 0) return lRes;
    SetIcon(kIconResource);
    UseCatalogTexts(m_PaintManager);
    // Subclasses fill their content here, before the focus is placed.
    ShowContent();
    FocusFirstAnswer();
    bHandled = TRUE;
    return 0;
}

void CMessageDialog::FocusFirstAnswer()
{
    // The default button is the cautious answer where the layout names one;
    // focusing it keeps Enter doing what it does without a focus.
    CControlUI* answer = m_PaintManager.GetDefaultButton();
    // Without a default button in the layout, the first answer takes the focus.
    if (answer == nullptr) answer = m_PaintManager.FindControl(m_strFirstAnswer);
    if (answer != nullptr) answer->SetFocus();
}

void CMessageDialog::ShowContent()
{
    RefreshTexts();
    // A subclass that overrides ShowContent picks its own picture, as CInstallCheckDialog does.
    SetMessageImage(kInquiryImage);
}

void CMessageDialog::SetMessageImage(const wchar_t* pstrImage)
{
    if (CControlUI* image = m_PaintManager.FindControl(L"msg_img")) image->SetBkImage(pstrImage);
}
