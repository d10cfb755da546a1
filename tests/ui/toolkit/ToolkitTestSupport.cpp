// The recording test window and the data folder, shared by the headless and
// the Xvfb suite.
#include "ToolkitTestSupport.h"

#include "core/TextHelpers.h"

// TOOLKIT_TEST_DATA is a UTF-8 string, widened here for the toolkit's wide paths.
std::wstring TestDataDir() { return Utf8ToWide(TOOLKIT_TEST_DATA); }

std::string Narrow(const std::wstring& s) { return WideToUtf8(s); }

void CTestWindow::Notify(TNotifyUI& msg)
{
    // A notification without a sender logs as "type:" with an empty name; the entry is appended
    // before m_onNotify runs.
    m_log.push_back(Narrow(msg.sType) + ":" + (msg.pSender != nullptr ? Narrow(msg.pSender->GetName()) : ""));
    if (m_onNotify) m_onNotify(msg);
}

LRESULT CTestWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CREATE) {
        m_pm.Init(GetHWND());
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_sLayout, nullptr, nullptr, &m_pm);
        // Returning -1 from WM_CREATE makes window creation fail, so Create returns null and
        // OpenWindow's assertion stops the test.
        if (root == nullptr) return -1;
        m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
        return 0;
    }
    // Checked before the paint manager, so a test can consume a message the controls would
    // otherwise see.
    if (m_onMessage) {
        LRESULT r = 0;
        if (m_onMessage(uMsg, wParam, lParam, r)) return r;
    }
    LRESULT lRes = 0;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
