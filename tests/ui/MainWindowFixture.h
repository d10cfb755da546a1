// The main window's test fixture: the window opened as start-up opens it,
// lookups of its controls, and answers to the dialogs it shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemFacts.h"
#include "UiTestSupport.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "support/TestFiles.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/NoticeDialog.h"
#include "ui/WarnDialog.h"
#include "ui/toolkit/headless/HeadlessInput.h"

// A path written with '/', in the system's separators.
inline std::wstring Sys(const wchar_t* path) { return WithSystemSeparators(std::wstring(path)); }

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { m_env.SetEnv("XDG_DATA_HOME", nullptr); }
    void TearDown() override
    {
        if (m_hWnd != nullptr && CWindowWnd::FromHandle(m_hWnd) == m_pWnd) m_pWnd->DestroyWindow();
    }

    // Creates the window as start-up does and lets the layout timer fire.
    void Open()
    {
        m_pWnd = new CMainWindow();
        m_hWnd = m_pWnd->Create(nullptr, L"Online installation", UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0, 0, 0,
                                650, 520);
        ASSERT_NE(m_hWnd, nullptr);
        m_pWnd->CenterWindow();
        m_pWnd->ShowWindow(true, true);
        ASSERT_TRUE(ServeUntil([this] { return Combo()->GetCurSel() == 0; }));
    }
    bool Alive() const { return CWindowWnd::FromHandle(m_hWnd) == m_pWnd; }
    CControlUI* Find(const wchar_t* name) { return m_pWnd->GetPaintManager().FindControl(name); }
    CComboUI* Combo() { return dynamic_cast<CComboUI*>(Find(L"Languagecombo")); }
    bool Click(const wchar_t* name) { return CHeadlessInput::ClickControl(Find(name)); }
    CInstallPublic& Context() { return Singleton<CInstallPublic>::Instance(); }
    int TextWidth(int font, const wchar_t* name)
    {
        return m_pWnd->MeasureText(font, Find(name)->GetText()).cx;
    }
    void OpenCustomPanel()
    {
        if (!Find(L"customHorizeontalLayout")->IsVisible()) Click(L"CustomInstall");
    }
    // The system language of the test; a skip where the system cannot be told.
    void UseSystemLanguageOrSkip(const char* posixLocale)
    {
        if (!UseSystemLanguage(m_env, posixLocale))
            GTEST_SKIP() << "the system language " << posixLocale << ": " << SystemLanguageLimit();
    }
    // Types a folder into the edit box (the panel must be open for the box to be visible).
    void SetFolder(const std::wstring& folder) { Find(L"filepathedit")->SetText(folder); }
    // The preset folder: the product folder in this user's programs folder.
    std::wstring Preset() { return ExpectedProgramsFolder(m_env.m_dir.Path()) + Sys(L"/Vantrel Reclaimix"); }
    // A path in the test's folder, with the system's separators.
    std::wstring Path(const std::string& sub) { return Widen(WithSystemSeparators(m_env.m_dir.File(sub))); }

    CUiTest m_env;
    CMainWindow* m_pWnd = nullptr;
    HWND m_hWnd = nullptr;
};

// Answers the dialogs while it lives: "Yes" to the caution, "OK" to the
// folder warning, whose reason it keeps, and the close button of any other.
class CDialogAnswers {
public:
    CDialogAnswers()
    {
        m_timer = GetUIBackend().AddTimer(5, [this] {
            CMessageDialog* dialog = FindOpenDialog();
            if (dynamic_cast<CWarnDialog*>(dialog) != nullptr) {
                ++m_nCautions;
                ClickInDialog(L"Yesbtn");
            } else if (dynamic_cast<CNoticeDialog*>(dialog) != nullptr) {
                m_vecReasons.push_back(dialog->GetPaintManager().FindControl(L"Tipstext")->GetText());
                ClickInDialog(L"OKbtn");
            } else if (dialog != nullptr) {
                ++m_nOthers;
                ClickInDialog(L"closebtn");
            }
        });
    }
    ~CDialogAnswers() { GetUIBackend().RemoveTimer(m_timer); }
    int m_nCautions = 0;
    int m_nOthers = 0;
    std::vector<std::wstring> m_vecReasons;

private:
    uintptr_t m_timer = 0;
};
