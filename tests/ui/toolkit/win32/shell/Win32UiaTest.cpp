// UI Automation on real windows of the Win32 shell: a client reads the
// tree through the system's client functions; patterns, bounds and vanished
// controls through the providers' own interfaces, called from another thread
// as a client's calls arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "ToolkitTestSupport.h"
#include "Win32UiaProbe.h"
#include "core/TextHelpers.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/win32/Win32Backend.h"
#include "ui/toolkit/win32/Win32Shell.h"

namespace {

// A comma expression in a namespace-scope initializer, so the backend is chosen and the resource
// path is set during static initialization, before any test runs.
const bool g_bWin32Uia =
    (UseWin32Backend(), CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA)), true);

// Compared as long because the probe functions return long.
constexpr long kNotAvailable = static_cast<long>(0x80040201);
// Pattern ids passed to ProbeUiaHasPattern.
constexpr int kTogglePattern = 10015;
constexpr int kInvokePattern = 10000;

// Pumps the backend and the posted messages on this thread until done is true or ms elapse. done
// is checked before each round, so a condition that is already true returns at once, and one that
// is always false makes a plain timed pump.
void Serve(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        GetUIBackend().Iterate(false);
        RunPostedMessageDrain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs fn on a thread of its own, as a client's call comes, while this
// (the window) thread serves messages.
template <typename F>
auto AsClient(F fn) -> decltype(fn())
{
    // std::launch::async forces a new thread, and this thread keeps serving until the future is
    // ready or 20 s pass. get() then returns the value, or rethrows, blocking on if the wait timed
    // out.
    auto result = std::async(std::launch::async, fn);
    Serve([&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
    return result.get();
}

class Win32UiaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Waits up to 3 s for the window to show, then pumps 100 ms more before taking the root.
        // The log is cleared so each test sees only its own notifications.
        m_wnd = std::make_unique<CTestWindow>(L"all.xml");
        ASSERT_NE(m_wnd->Create(nullptr, L"uia test", WS_POPUP | WS_VISIBLE, 0, 120, 90, 300, 200), nullptr);
        m_pShell = dynamic_cast<CWin32Shell*>(m_wnd->GetShell());
        ASSERT_NE(m_pShell, nullptr);
        m_hWnd = m_pShell->GetWindow().GetHandle();
        Serve([this] { return m_wnd->IsWindowVisible(); }, 3000);
        Serve([] { return false; }, 100);
        m_pRoot = m_pShell->GetWindow().GetUiaRoot();
        ASSERT_NE(m_pRoot, nullptr);
        m_wnd->m_log.clear();
    }

    void TearDown() override
    {
        // Releases the root reference taken in SetUp; a test may already have destroyed the
        // window, hence the IsWindow check.
        ProbeUiaRelease(m_pRoot);
        if (m_wnd != nullptr && m_wnd->IsWindow()) m_wnd->DestroyWindow();
        Serve([] { return false; }, 20);
    }

    // A provider of a control, found off the window thread; held by the test.
    void* Find(const wchar_t* name)
    {
        // The root pointer is copied so the lambda on the client thread does not touch the
        // fixture.
        void* root = m_pRoot;
        return AsClient([root, name] { return ProbeUiaFind(root, name); });
    }

    std::unique_ptr<CTestWindow> m_wnd;
    CWin32Shell* m_pShell = nullptr;
    void* m_hWnd = nullptr;
    void* m_pRoot = nullptr;
};

}  // namespace

TEST_F(Win32UiaTest, ClientReadsTheWindowsTree)
{
    std::vector<TUiaProbeElement> tree;
    void* hWnd = m_hWnd;
    // The tree is read on a client thread while this window thread serves.
    ASSERT_TRUE(AsClient([&] { return ProbeUiaReadTree(hWnd, tree); }));
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0].iControlType, 50032);  // window
    struct TCase {
        const wchar_t* id;
        int controlType;
        const wchar_t* name;
    };
    const TCase cases[] = {
        {L"okbtn", 50000, L"OK"},    {L"chk", 50002, nullptr},   {L"opt1", 50013, L"A"},
        {L"edit", 50004, nullptr},   {L"combo", 50003, nullptr}, {L"progress", 50012, nullptr},
        {L"title", 50020, L"Title"},
    };
    // Each case is matched by automation id. Names are checked only where given, and every listed
    // control must be enabled, lie below the root and have a runtime id of at least two parts.
    for (const TCase& c : cases) {
        const TUiaProbeElement* found = nullptr;
        // With repeated ids, the last match wins.
        for (const TUiaProbeElement& e : tree)
            if (e.sAutomationId == c.id) found = &e;
        ASSERT_NE(found, nullptr) << Narrow(c.id);
        EXPECT_EQ(found->iControlType, c.controlType) << Narrow(c.id);
        if (c.name != nullptr) {
            EXPECT_EQ(Narrow(found->sName), Narrow(c.name));
        }
        EXPECT_TRUE(found->bEnabled) << Narrow(c.id);
        EXPECT_GE(found->iDepth, 1) << Narrow(c.id);
        EXPECT_GE(found->iRuntimeIdLength, 2) << Narrow(c.id);
    }
    // A hidden control is no element.
    for (const TUiaProbeElement& e : tree) EXPECT_NE(Narrow(e.sAutomationId), "hidden");
}

TEST_F(Win32UiaTest, ToggleChangesTheCheckBoxAsAClickDoes)
{
    void* chk = Find(L"chk");
    ASSERT_NE(chk, nullptr);
    EXPECT_TRUE(ProbeUiaHasPattern(chk, kTogglePattern));
    EXPECT_FALSE(ProbeUiaHasPattern(chk, kInvokePattern));
    // The check box starts checked. A UIA toggle must clear it, and the notifications it logs
    // become the reference that a real click must reproduce.
    int state = -1;
    EXPECT_EQ(AsClient([&] { return ProbeUiaToggleState(chk, state); }), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(AsClient([&] { return ProbeUiaToggle(chk); }), 0);
    // Waits for the first entry, then 100 ms more so later entries land in byToggle too.
    Serve([this] { return !m_wnd->m_log.empty(); }, 3000);
    Serve([] { return false; }, 100);
    const std::vector<std::string> byToggle = m_wnd->m_log;
    EXPECT_EQ(AsClient([&] { return ProbeUiaToggleState(chk, state); }), 0);
    EXPECT_EQ(state, 0);
    auto* box = static_cast<CCheckBoxUI*>(m_wnd->m_pm.FindControl(L"chk"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsSelected());

    // The same control clicked gives the same notifications.
    m_wnd->m_log.clear();
    const RECT rc = box->GetPos();
    const int s = m_pShell->GetWindow().GetScale();
    // Centre in layout units times the scale: a control spanning 10..90 at scale 2 is clicked at x
    // 100.
    ASSERT_TRUE(ProbePostClick(m_hWnd, (rc.left + rc.right) / 2 * s, (rc.top + rc.bottom) / 2 * s));
    // Waits until the click has logged at least as many entries as the toggle did.
    Serve([this, &byToggle] { return m_wnd->m_log.size() >= byToggle.size(); }, 3000);
    EXPECT_FALSE(byToggle.empty());
    EXPECT_EQ(m_wnd->m_log, byToggle);
    EXPECT_EQ(AsClient([&] { return ProbeUiaToggleState(chk, state); }), 0);
    EXPECT_EQ(state, 1);
    ProbeUiaRelease(chk);
}

TEST_F(Win32UiaTest, InvokePressesTheButton)
{
    void* ok = Find(L"okbtn");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(AsClient([&] { return ProbeUiaInvoke(ok); }), 0);
    Serve([this] { return !m_wnd->m_log.empty(); }, 3000);
    EXPECT_EQ(m_wnd->m_log, (std::vector<std::string>{"click:okbtn"}));
    // A check box offers no Invoke.
    void* chk = Find(L"chk");
    // Any failure code passes.
    EXPECT_NE(AsClient([&] { return ProbeUiaInvoke(chk); }), 0);
    ProbeUiaRelease(chk);
    ProbeUiaRelease(ok);
}

TEST_F(Win32UiaTest, ProgressIsAReadOnlyRange)
{
    void* progress = Find(L"progress");
    ASSERT_NE(progress, nullptr);
    double value = -1, max = -1;
    bool readOnly = false;
    // Expects 25 of 100; after SetValue(60) and a 100 ms pump, the provider must report the new
    // value.
    EXPECT_EQ(AsClient([&] { return ProbeUiaRange(progress, value, max, readOnly); }), 0);
    EXPECT_EQ(value, 25);
    EXPECT_EQ(max, 100);
    EXPECT_TRUE(readOnly);
    static_cast<CProgressUI*>(m_wnd->m_pm.FindControl(L"progress"))->SetValue(60);
    Serve([] { return false; }, 100);
    EXPECT_EQ(AsClient([&] { return ProbeUiaRange(progress, value, max, readOnly); }), 0);
    EXPECT_EQ(value, 60);
    ProbeUiaRelease(progress);
}

TEST_F(Win32UiaTest, VanishedControlAndClosedWindowAnswerNotAvailable)
{
    void* ok = Find(L"okbtn");
    ASSERT_NE(ok, nullptr);
    std::wstring name;
    EXPECT_EQ(AsClient([&] { return ProbeUiaName(ok, name); }), 0);
    EXPECT_EQ(Narrow(name), "OK");
    // Hiding the control must turn its held provider's answers into kNotAvailable.
    m_wnd->m_pm.FindControl(L"okbtn")->SetVisible(false);
    Serve([] { return false; }, 150);
    EXPECT_EQ(AsClient([&] { return ProbeUiaName(ok, name); }), kNotAvailable);

    // Held across the window's end: still a valid object, answering not available.
    void* chk = Find(L"chk");
    ASSERT_NE(chk, nullptr);
    // chk is held across the window's end. TearDown's IsWindow check then skips a second destroy.
    m_wnd->DestroyWindow();
    Serve([] { return false; }, 50);
    EXPECT_EQ(AsClient([&] { return ProbeUiaName(chk, name); }), kNotAvailable);
    // Asked again on this thread, with no pumping.
    EXPECT_EQ(ProbeUiaName(chk, name), kNotAvailable);
    ProbeUiaRelease(chk);
    ProbeUiaRelease(ok);
}

// At 96 dpi and, in the suite's 192-dpi run, at twice the pixels.
TEST_F(Win32UiaTest, BoundsAreScreenPixelsAtTheWindowsScale)
{
    // Expected screen box: client origin plus layout coordinates times the scale, e.g. okbtn's
    // left 10 at scale 2 with origin x 500 gives 520.
    const int s = m_pShell->GetWindow().GetScale();
    int ox = 0, oy = 0;
    ProbeClientOrigin(m_hWnd, ox, oy);
    // Window coordinates of the layout (the body starts below the 30-unit title bar).
    struct TCase {
        const wchar_t* id;
        RECT layout;
    };
    const TCase cases[] = {{L"okbtn", {10, 70, 90, 100}}, {L"progress", {10, 170, 210, 180}}};
    for (const TCase& c : cases) {
        // The layout is refreshed and its top compared with the table, so a layout mismatch shows
        // up apart from a wrong box.
        m_wnd->m_pm.UpdateLayout();
        const RECT pos = m_wnd->m_pm.FindControl(c.id)->GetPos();
        EXPECT_EQ(pos.top, c.layout.top) << Narrow(c.id);
        void* p = Find(c.id);
        ASSERT_NE(p, nullptr);
        TProbeBox box;
        EXPECT_EQ(AsClient([&] { return ProbeUiaBounds(p, box); }), 0);
        EXPECT_EQ(box.left, ox + c.layout.left * s) << Narrow(c.id);
        EXPECT_EQ(box.top, oy + c.layout.top * s) << Narrow(c.id);
        EXPECT_EQ(box.right, ox + c.layout.right * s) << Narrow(c.id);
        EXPECT_EQ(box.bottom, oy + c.layout.bottom * s) << Narrow(c.id);
        ProbeUiaRelease(p);
    }
}
