// CMainWindow: creation, initial state, notifications, the folder check of
// "Install Now", the language list and the custom-install panel.
#include "ui/MainWindow.h"

#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/Shell.h"
#include "ui/InstallCheckDialog.h"
#include "ui/InstallFolder.h"
#include "ui/QuitDialog.h"
#include "ui/WarnDialog.h"

namespace {

// Pixels added after the first control's text width, so the next control does not touch it.
constexpr int kAgreementGap = 5;
// These font indexes are passed to MeasureText; the widths are right only while they are the fonts
// the layout gives the plain and link texts.
constexpr int kTextFont = 6;
constexpr int kLinkFont = 7;
// The size passed to Run for the already-installed question.
constexpr int kCheckDialogWidth = 650;
constexpr int kCheckDialogHeight = 520;
// The normal background; kBigBackground replaces it while the custom panel is open.
constexpr const wchar_t* kMainBackground = L"file='Main.png'";
constexpr const wchar_t* kBigBackground = L"file='Main_Big.png'";
// The arrow shows the panel closed (down) or open (up).
constexpr const wchar_t* kArrowDown = L"file='link_arrow_down.png'";
constexpr const wchar_t* kArrowUp = L"file='link_arrow_up.png'";

// Shorthands for the two shared singletons used throughout the window.
CInstallPublic& Context() { return Singleton<CInstallPublic>::Instance(); }
CLanguageText& Texts() { return Singleton<CLanguageText>::Instance(); }

}  // namespace

CMainWindow::CMainWindow()
{
    // These are the layout names whose texts RefreshTexts translates whenever the language
    // changes.
    m_vecTextControls = {L"InstallNow",    L"LicenseTps", L"LicenseClick",     L"LicenseAnd", L"PrivacyClick",
                         L"CustomInstall", L"Language",   L"InstallationPath", L"Experience"};
}

std::wstring CMainWindow::GetSkinFolder() const { return CPaintManagerUI::GetResourcePath(); }

LRESULT CMainWindow::OnCreate()
{
    // Returning -1 from WM_CREATE makes the window's creation fail, so nothing is initialised when
    // the layout cannot be built.
    if (!CreateFromLayout(*this, L"MainUI.xml", nullptr, this)) return -1;
    InitWindow();
    return 0;
}

void CMainWindow::InitWindow()
{
    CLanguageText& texts = Texts();
    CInstallPublic& context = Context();
    // The language list must be loaded before the user's code is applied and the combo is filled
    // below.
    texts.LoadLanguageList(GetSkinFolder());

    // The button is enabled to match the agreement box, which is checked further down.
    if (CControlUI* install = m_PaintManager.FindControl(L"InstallNow")) install->SetEnabled(true);

    CControlUI* pathButton = m_PaintManager.FindControl(L"filepathbtn");
    CControlUI* pathEdit = m_PaintManager.FindControl(L"filepathedit");
    if (pathButton != nullptr && pathEdit != nullptr) {
        // The preset follows who runs the installer (/opt for root, else the
        // user's data home); the layout's text is the last resort.
        std::wstring folder = context.GetInstallDir();
        if (folder.empty()) folder = platform::GetProgramsFolder();
        if (folder.empty()) folder = pathEdit->GetText();
        const std::wstring installed = context.ReadInstalledLocation();
        // An existing installation's folder overrides every preset, so a reinstall defaults to the
        // same place.
        if (!installed.empty()) folder = installed;
        // For example, "/opt" with "/Product" gives "/opt/Product", while "/opt/Product/" loses
        // its separator and is kept as "/opt/Product".
        folder = ApplyDefaultFolderRule(folder, context.GetDefaultDirName());
        pathEdit->SetText(folder);
        pathEdit->SetEnabled(true);
        // The context keeps the preset, because ValidateInstallFolder later falls back to it when
        // the typed text is unusable.
        context.SetInstallDir(folder);
    }

    if (auto* agree = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"chkOption")))
        agree->SetCheck(true);
    if (auto* experience = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"chkExperience")))
        experience->SetCheck(true);

    // The code is applied before the combo is filled, so the current language goes to the top of
    // the list.
    const std::string code = texts.GetUserLanguageCode();
    ApplyLanguage(code);
    FillLanguageCombo(code);
    // Ten milliseconds later, once the first layout exists, OnTimer places the agreement line and
    // selects item 0.
    SetTimer(kLayoutTimer, 10);

    // The window opens ready for the keyboard: Enter installs at once.
    if (CControlUI* install = m_PaintManager.FindControl(L"InstallNow")) install->SetFocus();
}

void CMainWindow::ApplyLanguage(const std::string& code)
{
    CLanguageText& texts = Texts();
    // Language files are read from the skin folder's lang/ subfolder.
    texts.SelectLanguage(code, GetSkinFolder() + L"lang/");
    RefreshTexts();
    // The window's title is a translated text too (the layout's window name).
    RefreshTitle();
    // The context records the language's name, not its code.
    Context().SetLanguage(texts.GetLanguageName(code));
}

void CMainWindow::FillLanguageCombo(const std::string& currentCode)
{
    auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Languagecombo"));
    if (combo == nullptr) return;
    // Each entry is a display name and a code; entries without a code are skipped.
    for (const auto& entry : Texts().GetLanguageList()) {
        const std::wstring& name = entry.first;
        const std::wstring& code = entry.second;
        if (code.empty()) continue;
        // A language the combo lists already (the layout's own item) is not
        // listed twice, wherever it stands.
        bool bListed = false;
        // The scan compares display texts and stops at the first match.
        for (int i = 0; i < combo->GetCount() && !bListed; ++i) {
            CControlUI* item = combo->GetItemAt(i);
            bListed = item != nullptr && item->GetText() == name;
        }
        if (bListed) continue;
        auto* item = new CListLabelElementUI();
        item->SetText(name);
        item->SetUserData(code);
        // The code is compared in UTF-8; the current language goes to index 0, which is the item
        // OnTimer selects.
        if (WideToUtf8(code) == currentCode)
            combo->AddAt(item, 0);
        else
            combo->Add(item);
    }
}

void CMainWindow::OnTimer(UINT nIDEvent)
{
    // Other timer ids are ignored.
    if (nIDEvent != kLayoutTimer) return;
    LayoutAgreementLine();
    if (auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Languagecombo"))) {
        const HWND hWnd = GetHWND();
        combo->SelectItem(0, false);
        // Selecting may end the window; when the handle no longer maps to this object, it returns
        // before touching any member.
        if (CWindowWnd::FromHandle(hWnd) != this) return;
    }
    // A one-shot timer: it is killed after its first complete run.
    KillTimer(kLayoutTimer);
}

void CMainWindow::PlaceAfter(CControlUI* pA, int iFontA, CControlUI* pB, int iFontB)
{
    RECT rcA = pA->GetPos();
    // Example: a left of 10 and a text 60 wide give a right edge of 10 + 60 + 5 = 75; top and
    // bottom are kept.
    rcA.right = rcA.left + MeasureText(iFontA, pA->GetText()).cx + kAgreementGap;
    pA->SetPos(rcA);
    RECT rcB = pB->GetPos();
    const int widthB = MeasureText(iFontB, pB->GetText()).cx;
    // B starts at A's new right edge and is as wide as its own text, so 40 pixels of text give
    // 75..115.
    rcB.left = rcA.right;
    rcB.right = rcB.left + widthB;
    pB->SetPos(rcB);
}

void CMainWindow::LayoutAgreementLine()
{
    // The controls must have their places before they are moved.
    m_PaintManager.UpdateLayout();
    struct TPair {
        const wchar_t* a;
        int fontA;
        const wchar_t* b;
        int fontB;
    };
    // The pairs form a chain (each B is the next pair's A), so this order matters: each control is
    // placed after its predecessor's edge has already been updated.
    static const TPair kPairs[] = {{L"LicenseTps", kTextFont, L"LicenseClick", kLinkFont},
                                   {L"LicenseClick", kLinkFont, L"LicenseAnd", kTextFont},
                                   {L"LicenseAnd", kTextFont, L"PrivacyClick", kLinkFont}};
    for (const TPair& pair : kPairs) {
        CControlUI* a = m_PaintManager.FindControl(pair.a);
        CControlUI* b = m_PaintManager.FindControl(pair.b);
        // A missing control skips only its pair; the later pairs then start from the layout's
        // position.
        if (a != nullptr && b != nullptr) PlaceAfter(a, pair.fontA, b, pair.fontB);
    }
}

void CMainWindow::Notify(TNotifyUI& msg)
{
    // Notifications without a sender are ignored.
    if (msg.pSender == nullptr) return;
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        const std::wstring& name = msg.pSender->GetName();
        CInstallPublic& context = Context();
        if (name == L"closebtn") {
            // Shares the confirmation path with the system's close.
            QuitIfConfirmed();
        } else if (name == L"minbtn") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (name == L"InstallNow") {
            OnInstallNow();
        } else if (name == L"filepathbtn") {
            OnBrowseFolder();
        } else if (name == L"CustomInstall") {
            OnToggleCustomInstall();
        } else if (name == L"LicenseClick") {
            // Both links are converted to UTF-8 for OpenLink.
            platform::OpenLink(WideToUtf8(context.GetLicenseLink()));
        } else if (name == L"PrivacyClick") {
            platform::OpenLink(WideToUtf8(context.GetPrivacyLink()));
        } else if (name == L"chkOption") {
            OnAgreementClicked(msg);
        } else if (name == L"chkExperience") {
            OnExperienceClicked(msg);
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
        // Every item selection comes here; OnLanguageSelected filters by the combo's name itself.
        OnLanguageSelected(msg);
    }
}

void CMainWindow::OnAgreementClicked(TNotifyUI& msg)
{
    auto* box = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (box == nullptr) return;
    // The click arrives before the box changes its state.
    const bool bChecked = !box->GetCheck();
    // "Install Now" is usable only while the agreement is about to be checked.
    if (CControlUI* install = m_PaintManager.FindControl(L"InstallNow")) install->SetEnabled(bChecked);
}

void CMainWindow::OnExperienceClicked(TNotifyUI& msg)
{
    auto* box = dynamic_cast<CCheckBoxUI*>(msg.pSender);
    if (box == nullptr) return;
    // The same inversion applies: the context gets the state the box is about to have.
    Context().SetJoinExperience(!box->GetCheck());
}

void CMainWindow::OnLanguageSelected(TNotifyUI& msg)
{
    // A selection in any other list skips straight to the relayout.
    if (msg.pSender->GetName() == L"Languagecombo") {
        auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
        CControlUI* item = combo != nullptr ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
        if (item != nullptr) {
            // The item's user data holds the language code set in FillLanguageCombo.
            const std::wstring code = item->GetUserData();
            Context().SetLanguage(code);
            ApplyLanguage(WideToUtf8(code));
        }
    }
    // New texts have new widths, so the agreement line is placed again after every selection.
    LayoutAgreementLine();
}

void CMainWindow::OnBrowseFolder()
{
    // The picker's prompt is translated text.
    const std::wstring picked = PickFolder(Texts().Translate(L"Select the path:"));
    CControlUI* pathEdit = m_PaintManager.FindControl(L"filepathedit");
    // A cancelled picker returns empty and leaves the edit box unchanged.
    if (picked.empty() || pathEdit == nullptr) return;
    // For example, "/home/u" becomes "/home/u/Product", while "/home/u/Product" stays as it is.
    pathEdit->SetText(FolderFromPicker(picked, Context().GetDefaultDirName()));
}

void CMainWindow::OnToggleCustomInstall()
{
    CControlUI* panel = m_PaintManager.FindControl(L"customHorizeontalLayout");
    if (panel == nullptr) return;
    // Toggles from the current visibility, so one button both opens and closes the panel.
    const bool bShow = !panel->IsVisible();
    panel->SetVisible(bShow);
    if (CControlUI* arrow = m_PaintManager.FindControl(L"customArrow"))
        arrow->SetBkImage(bShow ? kArrowUp : kArrowDown);
    // The window grows or shrinks by exactly the panel's height.
    ResizeBy(bShow ? kCustomPanelHeight : -kCustomPanelHeight);
}

void CMainWindow::ResizeBy(int dy)
{
    const RECT rc = GetWindowRect();
    // Position and width are kept; only the height changes.
    SetWindowPos(rc.left, rc.top, RectWidth(rc), RectHeight(rc) + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // On a small screen the grown window would reach below its bottom edge.
    KeepInWorkArea();
    // dy is only ever plus or minus kCustomPanelHeight, so its sign tells whether the panel is
    // open.
    if (CControlUI* background = m_PaintManager.FindControl(L"VerticalLayout_background"))
        background->SetBkImage(dy > 0 ? kBigBackground : kMainBackground);
}

void CMainWindow::OnInstallNow()
{
    CInstallPublic& context = Context();
    bool bChecked = false;
    // An existing installation is asked about before anything else.
    if (context.FindInstalledLocation()) {
        const int result = CInstallCheckDialog().Run(GetHWND(), L"CInstallCheckDialog", kCheckDialogWidth,
                                                     kCheckDialogHeight);
        // 0 means the dialog was closed without an answer or could not be created.
        if (result == 0) return;
        if (result == 2) {
            const std::wstring program = context.GetInstallDir() + context.GetDefaultExeName();
            platform::StartProgram(program, ParentFolder(program));
            // m_nCloseResult is still 0, so WM_CLOSE and WM_DESTROY store 0 and the setup ends.
            Close(1);
            return;
        }
        // Choosing reinstall counts as the confirmation, so the caution dialog is skipped.
        bChecked = true;
    }

    // The folder is checked before the caution, so that the user never
    // confirms a folder that cannot be used; it is made only after "Yes".
    CControlUI* pathEdit = m_PaintManager.FindControl(L"filepathedit");
    std::wstring folder;
    if (pathEdit != nullptr) {
        const TInstallFolder chosen =
            ValidateInstallFolder(pathEdit->GetText(), context.GetInstallDir(), context.GetDefaultDirName());
        if (chosen.problem != E_FOLDER_PROBLEM::None) {
            ShowFolderProblem(chosen.problem);
            return;
        }
        folder = chosen.folder;
    }

    if (!bChecked) {
        // Any answer but the first one (including closing the dialog) cancels.
        if (CWarnDialog().Run(GetHWND(), L"CWarnDialog") != 1) return;
    }

    if (pathEdit != nullptr) {
        // The check above cannot see everything (a file system that refuses
        // new folders to anyone, a change meanwhile).
        const E_FOLDER_PROBLEM problem = CreateInstallFolder(folder);
        if (problem != E_FOLDER_PROBLEM::None) {
            ShowFolderProblem(problem);
            return;
        }
        // The context gets the folder only after it has been created.
        context.SetInstallDir(folder);
    }

    // WM_CLOSE and WM_DESTROY store this 1 as the window's result.
    m_nCloseResult = 1;
    const RECT rc = GetWindowRect();
    context.SetLastWindowPos(_tagPoint{rc.left, rc.top});
    context.SetWindowResult(1);
    Close(1);
}

void CMainWindow::ShowFolderProblem(E_FOLDER_PROBLEM problem)
{
    CControlUI* panel = m_PaintManager.FindControl(L"customHorizeontalLayout");
    // Toggling is done only when the panel is hidden; toggling an open panel would close it.
    if (panel != nullptr && !panel->IsVisible()) OnToggleCustomInstall();
    if (CControlUI* pathEdit = m_PaintManager.FindControl(L"filepathedit")) pathEdit->SetFocus();
    // Modal; nothing of the window is touched after it.
    ShowFolderWarning(GetHWND(), problem);
}

void CMainWindow::QuitIfConfirmed()
{
    // The handle is taken before the modal dialog runs, to compare with afterwards.
    const HWND hWnd = GetHWND();
    // The window may have been closed (and deleted) while the dialog ran.
    if (!ConfirmQuit() || CWindowWnd::FromHandle(hWnd) != this) return;
    // Both the member and the context get 0 before the close is posted, so WM_CLOSE keeps 0.
    m_nCloseResult = 0;
    Context().SetWindowResult(0);
    PostMessage(WM_CLOSE);
}

bool CMainWindow::ConfirmQuit()
{
    CQuitDialog dialog;
    // When the dialog cannot be created, the answer counts as "don't quit".
    if (dialog.CreateDialogWindow(GetHWND(), L"CQuitDialog", CMessageDialog::kSmallWidth,
                                  CMessageDialog::kSmallHeight) == nullptr)
        return false;
    // Centred over the main window without taking the activation.
    dialog.CenterOver(GetWindowRect());
    dialog.ShowModal();
    // The quit dialog leaves its answer in the context; CreateDialogWindow reset it to 0, so
    // closing the dialog otherwise counts as no.
    return Context().GetWindowResult() == 1;
}

LRESULT CMainWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
        case WM_CREATE:
            return OnCreate();
        case WM_DESTROY:
            // The result is written again at destruction, and the message loop ends.
            Context().SetWindowResult(m_nCloseResult);
            PostQuitMessage(0);
            break;
        case WM_SIZE:
            OnSize(*this, wParam);
            break;
        case WM_CLOSE:
            // The result is stored, then the message goes on to the default handling, which closes
            // the window.
            Context().SetWindowResult(m_nCloseResult);
            break;
        case WM_NCHITTEST:
            return OnNcHitTest(*this, lParam);
        case WM_NCLBUTTONDBLCLK:
            // Swallowing this keeps a double-click on the drag area from maximising the window.
            return 0;
        case WM_SYSCOMMAND:
            // The system's close asks first, as "closebtn" does; the WM_CLOSE
            // posted after a confirmed quit closes without asking.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                QuitIfConfirmed();
                return 0;
            }
            // Every other system command gets the default procedure through OnSysCommand.
            return OnSysCommand(this, [&] { return DefWindowProc(uMsg, wParam, lParam); });
        case WM_TIMER:
            OnTimer(static_cast<UINT>(wParam));
            return 0;
        default:
            break;
    }
    LRESULT lRes = 0;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) {
        if (uMsg == WM_PAINT && m_fnFirstPaint) {
            // The hook is moved out and cleared before the call, so it runs once even if it
            // triggers another paint.
            const std::function<void()> fnPainted = std::move(m_fnFirstPaint);
            m_fnFirstPaint = nullptr;
            fnPainted();
        }
        return lRes;
    }
    // Messages the paint manager leaves unhandled go to the base window.
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The window was created with new and deletes itself; nothing may use it after this.
void CMainWindow::OnFinalMessage(HWND) { delete this; }
