// Shared pieces of the toolkit tests (headless and Xvfb): a window that builds
// a test layout and records its notifications, and the data folder.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/UIlib.h"

// Window thread only, like the windows it stands for.
class CTestWindow : public CWindowWnd, public INotifyUI {
public:
    explicit CTestWindow(std::wstring layout) : m_sLayout(std::move(layout)) {}

    // One entry per notification: "type:sender".
    std::vector<std::string> m_log;
    std::function<void(TNotifyUI&)> m_onNotify;
    // Return true to consume the message with the given result.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> m_onMessage;
    CPaintManagerUI m_pm;

    void Notify(TNotifyUI& msg) override;
    template <typename T>
    T* Find(const wchar_t* name)
    {
        return dynamic_cast<T*>(m_pm.FindControl(name));
    }

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    std::wstring m_sLayout;
};

std::wstring TestDataDir();
std::string Narrow(const std::wstring& s);

// A test that opens one CTestWindow from a layout in its SetUp and destroys
// it (if still open) in its TearDown; the log starts empty.
class CTestWindowFixture : public ::testing::Test {
protected:
    void OpenWindow(const wchar_t* layout, int x = 0, int y = 0, int cx = 300, int cy = 200)
    {
        m_wnd = std::make_unique<CTestWindow>(layout);
        ASSERT_NE(m_wnd->Create(nullptr, layout, WS_POPUP | WS_VISIBLE, 0, x, y, cx, cy), nullptr);
        m_wnd->m_log.clear();
    }
    void TearDown() override
    {
        if (m_wnd != nullptr && m_wnd->IsWindow()) m_wnd->DestroyWindow();
    }

    std::unique_ptr<CTestWindow> m_wnd;
};
