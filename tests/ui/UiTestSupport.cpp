// Headless set-up and helpers of the window-logic suite.
#include "UiTestSupport.h"

#include "SystemFacts.h"
#include "core/InstallPublic.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "support/TestFiles.h"
#include "ui/MessageDialog.h"
#include "ui/toolkit/headless/HeadlessBackend.h"
#include "ui/toolkit/headless/HeadlessInput.h"

namespace {

// Prepares every window test. At static initialisation the headless backend is chosen and the
// resource path is set to the build's skin_anima folder. CUiTest then gives each test its own
// home, an English locale, a freshly loaded install context, a virtual clock and an empty
// folder-picker answer, and its destructor undoes them. The helpers act inside the window thread's
// loop: RunSoon by a self-removing timer, ServeUntil by a bounded loop, and ClickInDialog through
// the dialog FindOpenDialog finds.
std::string TestExeDir() { return TARNWICK_TEST_EXE_DIR; }

// The comma expression runs both set-up calls once, before any test; the bool only exists so that
// the initialiser runs.
const bool g_bHeadless =
    (UseHeadlessBackend(),
     CPaintManagerUI::SetResourcePath(Utf8ToWide(WithSystemSeparators(TestExeDir() + "skin_anima/"))), true);

}  // namespace

std::wstring Widen(const std::string& s) { return Utf8ToWide(s); }

CUiTest::CUiTest()
{
    (void)g_bHeadless;
    // SetEnv keeps each change in m_vecEnv, so the destructor restores HOME, LC_ALL, LC_MESSAGES
    // and LANG.
    MakeDirectory(m_dir.File("home"));
    SetEnv("HOME", m_dir.File("home").c_str());
    SetEnv("LC_ALL", nullptr);
    SetEnv("LC_MESSAGES", nullptr);
    SetEnv("LANG", "en_US.UTF-8");
    // Release comes before Instance so LoadConfig fills a fresh context, not one an earlier test
    // changed.
    Singleton<CInstallPublic>::Release();
    Singleton<CInstallPublic>::Instance().LoadConfig(Utf8ToWide(WithSystemSeparators(TestExeDir())));
    CHeadlessBackend::Current()->SetVirtualClock(true);
    CHeadlessBackend::Current()->SetFolderPickerAnswer(L"");
    CWindowWnd::ClearQuitRequest();
}

CUiTest::~CUiTest()
{
    CWindowWnd::ClearQuitRequest();
    // The next test starts in English whatever language this one selected.
    SelectTestLanguage("en");
    Singleton<CInstallPublic>::Release();
    while (!m_vecEnv.empty()) m_vecEnv.pop_back();
}

void CUiTest::SetEnv(const char* name, const char* value)
{
    m_vecEnv.push_back(std::make_unique<CScopedEnv>(name, value));
}

void CUiTest::RecordInstallation(const std::wstring& folder) { RecordTestInstallation(folder); }

void RunSoon(std::function<void()> fn)
{
    // The id is shared because AddTimer returns it only after the lambda is made; the callback
    // removes its own timer before calling fn, so fn runs once.
    auto id = std::make_shared<uintptr_t>(0);
    *id = GetUIBackend().AddTimer(1, [id, fn] {
        GetUIBackend().RemoveTimer(*id);
        fn();
    });
}

CMessageDialog* FindOpenDialog()
{
    // Handles are serial numbers: look at the most recent ones.
    CMessageDialog* found = nullptr;
    // Every handle from 1 to 99999 is tried and the last match kept, so the highest-numbered open
    // dialog wins.
    for (uintptr_t h = 1; h < 100000; ++h) {
        if (auto* d = dynamic_cast<CMessageDialog*>(CWindowWnd::FromHandle(reinterpret_cast<HWND>(h))))
            found = d;
    }
    return found;
}

bool ClickInDialog(const std::wstring& sName)
{
    CMessageDialog* dialog = FindOpenDialog();
    if (dialog == nullptr) return false;
    return CHeadlessInput::ClickControl(dialog->GetPaintManager().FindControl(sName));
}

bool ServeUntil(const std::function<bool()>& pred)
{
    // A ticking timer keeps the loop from blocking when nothing else is due.
    const uintptr_t tick = GetUIBackend().AddTimer(10, [] {});
    // The round count caps the loop at 5000 passes, so a pred that never holds ends with false
    // instead of hanging.
    int rounds = 0;
    CWindowWnd::RunLoopUntil([&] { return pred() || ++rounds > 5000; });
    GetUIBackend().RemoveTimer(tick);
    // Pred is checked again after the loop, so reaching the cap still returns true if pred holds
    // by then.
    return pred();
}

void SelectTestLanguage(const std::string& code)
{
    // Catalogs come from the lang folder under the resource path set at start-up.
    Singleton<CLanguageText>::Instance().SelectLanguage(code, CPaintManagerUI::GetResourcePath() + L"lang/");
}
