// Real windows of the GTK shell on an Xvfb display started by the test:
// screenshots checked pixel by pixel, clicks (by control name), keys and
// typing sent with xdotool, the pointer read back from the X server.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CursorImage.h"
#include "ToolkitTestSupport.h"
#include "XvfbSupport.h"
#include "core/TextHelpers.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/gtk/GtkBackend.h"
#include "ui/toolkit/gtk/GtkShell.h"

namespace {

class XvfbWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_xdotool = FindProgram("xdotool");
        s_import = FindProgram("import");
        s_xvfb = new CXvfbServer();
        if (!s_xvfb->Start(1024, 768, s_skip, s_error)) return;
        s_display = s_xvfb->Name();
        // The display stays set for the whole suite: GTK opens it once.
        s_displayEnv = new CScopedEnv("DISPLAY", s_display.c_str());
        UseGtkBackend();
        CPaintManagerUI::SetResourcePath(Utf8ToWide(TOOLKIT_TEST_DATA));
    }

    static void TearDownTestSuite()
    {
        // The display connection stays open; nothing uses it after this point.
        if (s_xvfb != nullptr) {
            delete s_xvfb;  // stops the server
            s_xvfb = nullptr;
        }
        if (s_displayEnv != nullptr) {
            delete s_displayEnv;
            s_displayEnv = nullptr;
        }
    }

    void SetUp() override
    {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_FALSE(GetUIBackend().IsHeadless()) << "the GTK shell did not open display " << s_display;
        ASSERT_NE(m_wnd.Create(nullptr, L"xvfb test", WS_POPUP | WS_VISIBLE, 0, kLeft, kTop, 300, 200),
                  nullptr);
        // The window appears and paints.
        ASSERT_TRUE(PumpUntil([this] { return m_wnd.IsWindowVisible(); }, 3000));
        Pump(400);
    }

    void TearDown() override
    {
        if (m_wnd.IsWindow()) m_wnd.DestroyWindow();
        Pump(50);
    }

    bool Screenshot(TShot& shot) { return TakeScreenshot(s_import, s_display, TARNWICK_TEST_TMP, shot); }

    // Moves the pointer to the centre of a control of the test window (screen
    // coordinates from its rectangle) and clicks there.
    ::testing::AssertionResult ClickControl(const wchar_t* name)
    {
        POINT pt;
        if (!ControlCentre(name, pt)) return ::testing::AssertionFailure() << "no control " << Narrow(name);
        if (Xdo({"mousemove", std::to_string(pt.x), std::to_string(pt.y), "click", "1"}) != 0)
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }

    bool MoveToControl(const wchar_t* name)
    {
        POINT pt;
        return ControlCentre(name, pt) && Xdo({"mousemove", std::to_string(pt.x), std::to_string(pt.y)}) == 0;
    }

    bool ControlCentre(const wchar_t* name, POINT& pt)
    {
        CControlUI* c = m_wnd.m_pm.FindControl(name);
        if (c == nullptr) return false;
        m_wnd.m_pm.UpdateLayout();
        RECT rc = c->GetPos(), win = m_wnd.GetWindowRect();
        pt = POINT{win.left + (rc.left + rc.right) / 2, win.top + (rc.top + rc.bottom) / 2};
        return true;
    }

    // xdotool key with one or more key names ("Tab", "ctrl+c", ...).
    int Keys(const std::vector<std::string>& keys)
    {
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), keys.begin(), keys.end());
        return Xdo(args);
    }

    int Xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{s_xdotool};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv);
    }

    static constexpr int kLeft = 100;
    static constexpr int kTop = 80;
    static std::string s_skip;
    static std::string s_error;
    static std::string s_display;
    static std::string s_xdotool;
    static std::string s_import;
    static CXvfbServer* s_xvfb;
    static CScopedEnv* s_displayEnv;
    CTestWindow m_wnd{L"all.xml"};
};

std::string XvfbWindowTest::s_skip;
std::string XvfbWindowTest::s_error;
std::string XvfbWindowTest::s_display;
std::string XvfbWindowTest::s_xdotool;
std::string XvfbWindowTest::s_import;
CXvfbServer* XvfbWindowTest::s_xvfb = nullptr;
CScopedEnv* XvfbWindowTest::s_displayEnv = nullptr;

}  // namespace

TEST_F(XvfbWindowTest, ScreenshotShowsImagesColoursAndText)
{
    ASSERT_FALSE(s_import.empty()) << "ImageMagick import is needed for screenshots";
    RECT rc = m_wnd.GetWindowRect();
    EXPECT_EQ(rc.left, kLeft);
    EXPECT_EQ(rc.top, kTop);
    // The first paint may come late on a busy machine: shoot until the window shows.
    TShot shot;
    bool shotTaken = false;
    WaitUntil(
        [&] {
            shot = TShot();
            shotTaken = Screenshot(shot);
            if (shotTaken && shot.At(kLeft + 20, kTop + 50) == 0xFF0000u) return true;
            Pump(200);
            return false;
        },
        10000, 0);
    ASSERT_TRUE(shotTaken);
    ASSERT_EQ(cairo_image_surface_get_width(shot.s), 1024);
    EXPECT_EQ(shot.At(kLeft + 250, kTop + 190), 0x2878C8u);  // background image
    EXPECT_EQ(shot.At(kLeft + 20, kTop + 50), 0xFF0000u);    // the red box
    EXPECT_EQ(shot.At(kLeft + 208, kTop + 78), 0x00A000u);   // check box image
    EXPECT_NE(shot.At(kLeft + 400, kTop + 100), 0x2878C8u);  // outside the window
    int textPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) textPixels += shot.At(kLeft + x, kTop + y) != 0x202020u;
    EXPECT_GT(textPixels, 20) << "no text drawn in the title label";
    // Round corners: the corner pixel is cut away.
    EXPECT_NE(shot.At(kLeft, kTop), 0x202020u);
}

TEST_F(XvfbWindowTest, XdotoolClickReachesNotify)
{
    ASSERT_FALSE(s_xdotool.empty()) << "xdotool is needed";
    m_wnd.m_log.clear();
    ASSERT_TRUE(ClickControl(L"okbtn"));
    EXPECT_TRUE(PumpUntil([this] { return !m_wnd.m_log.empty(); }, 5000));
    EXPECT_EQ(m_wnd.m_log, (std::vector<std::string>{"click:okbtn"}));
}

TEST_F(XvfbWindowTest, XdotoolTypingChangesTheEditBox)
{
    ASSERT_FALSE(s_xdotool.empty()) << "xdotool is needed";
    auto* edit = static_cast<CEditUI*>(m_wnd.m_pm.FindControl(L"edit"));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(ClickControl(L"edit"));
    ASSERT_TRUE(PumpUntil([edit] { return edit->IsFocused(); }, 5000));
    ASSERT_EQ(Keys({"End"}), 0);
    ASSERT_EQ(Xdo({"type", "--delay", "30", "Hello9"}), 0);
    EXPECT_TRUE(PumpUntil([edit] { return edit->GetText() == L"abcHello9"; }, 5000))
        << WideToUtf8(edit->GetText());
    ASSERT_EQ(Xdo({"key", "BackSpace", "BackSpace"}), 0);
    EXPECT_TRUE(PumpUntil([edit] { return edit->GetText() == L"abcHell"; }, 5000))
        << WideToUtf8(edit->GetText());
}

TEST_F(XvfbWindowTest, DraggingTheCaptionMovesTheWindow)
{
    ASSERT_FALSE(s_xdotool.empty()) << "xdotool is needed";
    int x = kLeft + 200, y = kTop + 10;
    ASSERT_EQ(Xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}), 0);
    Pump(200);
    ASSERT_EQ(Xdo({"mousemove", std::to_string(x + 60), std::to_string(y + 40)}), 0);
    Pump(200);
    ASSERT_EQ(Xdo({"mousemove", std::to_string(x + 120), std::to_string(y + 80), "mouseup", "1"}), 0);
    EXPECT_TRUE(PumpUntil([this] { return m_wnd.GetWindowRect().left == kLeft + 120; }, 5000))
        << m_wnd.GetWindowRect().left << "," << m_wnd.GetWindowRect().top;
    EXPECT_EQ(m_wnd.GetWindowRect().top, kTop + 80);
    EXPECT_TRUE(m_wnd.m_log.empty() || m_wnd.m_log == std::vector<std::string>{"windowinit:root"});
}

TEST_F(XvfbWindowTest, LoopServesTimersWorkerPostsAndModalDialogs)
{
    // Worker threads post while a timer runs; the GLib loop drains both.
    constexpr int kThreads = 3, kEach = 200;
    int posted = 0, ticks = 0;
    UINT modalResult = 0;
    bool ownerDisabled = false;
    m_wnd.m_onMessage = [&](UINT uMsg, WPARAM wParam, LPARAM, LRESULT&) -> bool {
        if (uMsg == WM_USER + 7) {
            ++posted;
        } else if (uMsg == WM_TIMER && wParam == 5) {
            ++ticks;
            if (posted == kThreads * kEach && ticks >= 3) {
                m_wnd.KillTimer(5);
                // A modal dialog from inside a handler; its own timer answers it.
                CTestWindow dlg(L"dialog.xml");
                if (dlg.Create(m_wnd.GetHWND(), L"dlg", WS_POPUP, 0, 0, 0, 200, 100) == nullptr) {
                    ADD_FAILURE() << "dialog not created";
                    PostQuitMessage(0);
                    return true;
                }
                dlg.CenterWindow();
                dlg.m_onMessage = [&](UINT m, WPARAM, LPARAM, LRESULT&) {
                    if (m != WM_TIMER) return false;
                    ownerDisabled = !m_wnd.IsWindowEnabled();
                    dlg.KillTimer(1);
                    dlg.Close(IDOK);
                    return true;
                };
                dlg.SetTimer(1, 100);
                modalResult = dlg.ShowModal();
                PostQuitMessage(0);
            }
        } else {
            return false;
        }
        return true;
    };
    m_wnd.SetTimer(5, 30);
    std::vector<std::thread> workers;
    HWND h = m_wnd.GetHWND();
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([h] {
            for (int i = 0; i < kEach; ++i) CWindowWnd::PostMessage(h, WM_USER + 7, 0, i);
        });
    CPaintManagerUI::MessageLoop();
    // Every worker has posted its last message before the loop could end.
    for (auto& w : workers) w.join();
    EXPECT_EQ(posted, kThreads * kEach);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(modalResult, static_cast<UINT>(IDOK));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(m_wnd.IsWindowEnabled());
}

TEST_F(XvfbWindowTest, TabSpaceAndClipboardKeysFromTheKeyboard)
{
    ASSERT_FALSE(s_xdotool.empty()) << "xdotool is needed";
    auto* edit = static_cast<CEditUI*>(m_wnd.m_pm.FindControl(L"edit"));
    auto* chk = static_cast<CCheckBoxUI*>(m_wnd.m_pm.FindControl(L"chk"));
    ASSERT_TRUE(ClickControl(L"edit"));
    ASSERT_TRUE(PumpUntil([edit] { return edit->IsFocused(); }, 5000));
    auto focus = [this] {
        CControlUI* f = m_wnd.m_pm.GetFocus();
        return f != nullptr ? Narrow(f->GetName()) : std::string("(none)");
    };
    // Layout order: ... opt1, opt2, chk, edit, combo; wrapping to the title bar's buttons.
    ASSERT_EQ(Keys({"Tab"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return focus() == "combo"; }, 5000)) << focus();
    ASSERT_EQ(Keys({"Tab"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return focus() == "minbtn"; }, 5000)) << focus();
    ASSERT_EQ(Keys({"shift+Tab", "shift+Tab", "shift+Tab"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return focus() == "chk"; }, 5000)) << focus();
    bool checked = chk->GetCheck();
    m_wnd.m_log.clear();
    ASSERT_EQ(Keys({"space"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return chk->GetCheck() != checked; }, 5000));
    EXPECT_EQ(m_wnd.m_log, (std::vector<std::string>{"click:chk", "selectchanged:chk"}));

    // Selection and the GTK clipboard: copy all, paste at the end, replace a selection.
    ASSERT_EQ(Keys({"Tab"}), 0);
    ASSERT_TRUE(PumpUntil([edit] { return edit->IsFocused(); }, 5000));
    ASSERT_EQ(Keys({"ctrl+a", "ctrl+c", "End", "ctrl+v"}), 0);
    EXPECT_TRUE(PumpUntil([edit] { return edit->GetText() == L"abcabc"; }, 5000)) << Narrow(edit->GetText());
    gchar* clip = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "abc");
    g_free(clip);
    ASSERT_EQ(Keys({"shift+Left", "shift+Left", "shift+Left", "ctrl+x"}), 0);
    EXPECT_TRUE(PumpUntil([edit] { return edit->GetText() == L"abc"; }, 5000)) << Narrow(edit->GetText());
    ASSERT_EQ(Keys({"Home", "shift+Right", "ctrl+v"}), 0);
    EXPECT_TRUE(PumpUntil([edit] { return edit->GetText() == L"abcbc"; }, 5000)) << Narrow(edit->GetText());

    // The selection is drawn highlighted on the screen.
    ASSERT_FALSE(s_import.empty()) << "ImageMagick import is needed for screenshots";
    ASSERT_EQ(Keys({"ctrl+a"}), 0);
    Pump(300);
    TShot shot;
    ASSERT_TRUE(Screenshot(shot));
    RECT rc = edit->GetPos();
    int highlight = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) highlight += shot.At(kLeft + x, kTop + y) == 0x3399FFu;
    EXPECT_GT(highlight, 100);
}

TEST_F(XvfbWindowTest, HandPointerOverAHandControlOnly)
{
    ASSERT_FALSE(s_xdotool.empty()) << "xdotool is needed";
    ASSERT_TRUE(MoveToControl(L"redbox"));
    Pump(300);
    std::vector<unsigned long> arrow = CurrentCursorImage();
    ASSERT_FALSE(arrow.empty()) << "the X server gives no pointer image";
    ASSERT_TRUE(MoveToControl(L"okbtn"));  // cursor="hand"
    EXPECT_TRUE(PumpUntil([&] { return CurrentCursorImage() != arrow; }, 5000));
    std::vector<unsigned long> hand = CurrentCursorImage();
    ASSERT_TRUE(MoveToControl(L"redbox"));
    EXPECT_TRUE(PumpUntil([&] { return CurrentCursorImage() == arrow; }, 5000));
    ASSERT_TRUE(MoveToControl(L"okbtn"));
    EXPECT_TRUE(PumpUntil([&] { return CurrentCursorImage() == hand; }, 5000));
}

TEST_F(XvfbWindowTest, MaximiseFillsTheMonitorWorkArea)
{
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), kLeft + 10, kTop + 10);
    ASSERT_NE(monitor, nullptr);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    m_wnd.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(m_wnd.IsMaximized());
    // The X server confirms the new geometry.
    EXPECT_TRUE(PumpUntil(
        [&] {
            RECT rc = m_wnd.GetWindowRect();
            return rc.left == area.x && rc.top == area.y && RectWidth(rc) == area.width &&
                   RectHeight(rc) == area.height;
        },
        5000));
    EXPECT_EQ(m_wnd.m_pm.FindControl(L"root")->GetPos().right, area.width);
    m_wnd.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            RECT rc = m_wnd.GetWindowRect();
            return rc.left == kLeft && rc.top == kTop && RectWidth(rc) == 300 && RectHeight(rc) == 200;
        },
        5000));
}

// A screen reader's call on a control's object may make the bridge read the
// tree afresh, and the control may have gone from it meanwhile: the object
// answers as defunct and lives on until the loop runs again, however few
// references others hold (the AT-SPI adaptor holds none).
TEST_F(XvfbWindowTest, AccessibleOfAVanishedControlAnswersAsDefunct)
{
    auto* shell = dynamic_cast<CGtkShell*>(m_wnd.GetShell());
    ASSERT_NE(shell, nullptr);
    AtkObject* window = gtk_widget_get_accessible(GTK_WIDGET(shell->GetGtkWindow()));
    ASSERT_NE(window, nullptr);
    AtkObject* ok = nullptr;
    for (int i = 0; i < atk_object_get_n_accessible_children(window) && ok == nullptr; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(window, i);
        if (child != nullptr && g_strcmp0(atk_object_get_name(child), "OK") == 0 &&
            atk_object_get_role(child) == ATK_ROLE_PUSH_BUTTON)
            ok = child;
        else if (child != nullptr)
            g_object_unref(child);
    }
    ASSERT_NE(ok, nullptr) << "no OK button among the window's accessible children";
    AtkObject* borrowed = ok;
    g_object_unref(ok);  // the bridge's own reference is the last one now

    m_wnd.m_pm.FindControl(L"okbtn")->SetVisible(false);
    // The read makes the bridge compare the trees and drop the object.
    EXPECT_STREQ(atk_object_get_name(borrowed), "");
    AtkStateSet* states = atk_object_ref_state_set(borrowed);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
    g_object_unref(states);
    EXPECT_EQ(atk_object_get_index_in_parent(borrowed), -1);
    Pump(50);
}

// Without a screen reader the bridge sleeps: GTK's own questions about the
// window (its role and states when it shows) build no tree of controls; the
// first question about the window's children wakes it.
TEST_F(XvfbWindowTest, AccessibleTreeIsBuiltOnlyWhenAToolAsksForTheControls)
{
    auto* shell = dynamic_cast<CGtkShell*>(m_wnd.GetShell());
    ASSERT_NE(shell, nullptr);
    CAtkBridge* bridge = shell->GetAtkBridge();
    ASSERT_NE(bridge, nullptr);
    AtkObject* window = gtk_widget_get_accessible(GTK_WIDGET(shell->GetGtkWindow()));
    EXPECT_EQ(atk_object_get_role(window), ATK_ROLE_FRAME);
    AtkStateSet* states = atk_object_ref_state_set(window);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SHOWING));
    g_object_unref(states);
    m_wnd.m_pm.FindControl(L"okbtn")->SetText(L"Again");
    Pump(100);
    EXPECT_FALSE(bridge->IsLive());
    EXPECT_FALSE(bridge->HasBuiltTree());

    EXPECT_GT(atk_object_get_n_accessible_children(window), 0);
    EXPECT_TRUE(bridge->IsLive());
    EXPECT_TRUE(bridge->HasBuiltTree());
}
