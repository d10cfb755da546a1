// The recording test window and the headless set-up of the suite.
#include "ToolkitTestSupport.h"

#include "core/TextHelpers.h"

namespace {

// Every test of this suite runs on the headless shell.
const bool g_bHeadless =
    (SelectHeadlessBackend(), CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA)), true);

}  // namespace

// ThreadSanitizer reads these at start-up. Pango loads the font configuration
// on its own "[pango] FcInit" thread and hands it over with GLib's futex-based
// locks, which ThreadSanitizer cannot see in the uninstrumented system
// libraries; only races inside those libraries are silenced.
extern "C" __attribute__((used)) const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\n"
           "race:g_str_has_suffix\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libgdk-3.so\n"
           "race:libgtk-3.so\n";
}

// LeakSanitizer reads these at exit: the font and GTK libraries keep
// process-wide caches that they never free.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgdk-3.so\n"
           "leak:libgtk-3.so\n"
           "leak:libX11.so\n";
}

std::wstring TestDataDir() { return Utf8ToWide(TOOLKIT_TEST_DATA); }

std::string Narrow(const std::wstring& s) { return WideToUtf8(s); }

void CTestWindow::Notify(TNotifyUI& msg)
{
    m_log.push_back(Narrow(msg.sType) + ":" + (msg.pSender != nullptr ? Narrow(msg.pSender->GetName()) : ""));
    if (m_onNotify) m_onNotify(msg);
}

LRESULT CTestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CREATE) {
        m_pm.Init(GetHWND());
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_sLayout, nullptr, nullptr, &m_pm);
        if (root == nullptr) return -1;
        m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
        return 0;
    }
    if (m_onMessage) {
        LRESULT r = 0;
        if (m_onMessage(uMsg, wParam, lParam, r)) return r;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
