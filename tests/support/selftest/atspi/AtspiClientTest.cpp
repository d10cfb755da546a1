// Checks of the accessibility client and the private buses against a stock
// GTK 3 window under Xvfb: finding the window and its controls, actions,
// values, text, extents, states and the events they announce, and the end
// of every helper process when the buses stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/AtspiBus.h"
#include "support/AtspiClient.h"
#include "support/AtspiEvents.h"
#include "support/AtspiSuite.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

const char kTitle[] = "Atspi sample";
const char kRole[] = "AtspiSample";

class AtspiClientTest : public CAtspiXvfbSuite {
protected:
    // Starts the sample window and finds its frame; fails the test when the
    // program does not show up on the accessibility bus.
    void StartSample()
    {
        CScopedEnv display("DISPLAY", DisplayName().c_str());
        ASSERT_TRUE(m_sample.Start({TARNWICK_TEST_ATSPI_SAMPLE}, m_dir.File("sample.log")));
        m_app = m_pClient->WaitApplication(m_sample.Pid(), 20000);
        ASSERT_TRUE(m_app.IsValid()) << ReadFileBytes(m_dir.File("sample.log"));
        ASSERT_TRUE(m_pClient->WaitFor([&] { return !m_pClient->TopLevels(m_app).empty(); }, 20000));
        m_frame = m_pClient->TopLevels(m_app).front();
        // Showing once GTK has mapped it; only then do extents and focus mean anything.
        ASSERT_TRUE(m_pClient->WaitFor([&] { return m_frame.HasState("showing"); }, 20000))
            << m_pClient->Dump(m_frame);
    }
    CAtspiObject Control(const std::string& role, const std::string& name)
    {
        CAtspiObject obj = m_pClient->WaitFind(m_frame, role, name, 5000);
        EXPECT_TRUE(obj.IsValid()) << role << " \"" << name << "\" missing in\n" << m_pClient->Dump(m_frame);
        return obj;
    }
    void TearDown() override
    {
        m_frame = CAtspiObject();
        m_app = CAtspiObject();
        m_sample.Signal(SIGTERM);
        m_sample.Wait(5000);
        CAtspiXvfbSuite::TearDown();
    }

    CChildProcess m_sample;
    CAtspiObject m_app;
    CAtspiObject m_frame;
};

TEST_F(AtspiClientTest, FindsTheWindowAndEachControlByRoleAndName)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const std::vector<CAtspiObject> windows = m_pClient->TopLevels(m_app);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].Role(), "frame");
    EXPECT_EQ(windows[0].Name(), kTitle);

    struct _tagCase {
        const char* role;
        const char* name;
        std::vector<std::string> states;
    };
    const std::vector<_tagCase> cases = {
        {"push button", "Press me", {"enabled", "focusable", "sensitive", "showing"}},
        {"check box", "Create a shortcut", {"enabled", "focusable", "showing"}},
        {"text", "Folder", {"editable", "enabled", "focusable", "single-line"}},
        {"progress bar", "Progress", {"showing"}},
        {"combo box", "Language", {"enabled", "showing"}},
        {"label", "Ready", {"showing"}},
    };
    for (const _tagCase& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " \"" + c.name + "\"");
        const CAtspiObject obj = Control(c.role, c.name);
        if (!obj.IsValid()) continue;
        EXPECT_EQ(obj.Role(), c.role);
        EXPECT_EQ(obj.ProcessId(), m_sample.Pid());
        for (const std::string& state : c.states) EXPECT_TRUE(obj.HasState(state)) << state;
        EXPECT_FALSE(obj.HasState("checked"));
    }
    // A name that is not there is not found, nor a right name under another role.
    EXPECT_FALSE(m_pClient->Find(m_frame, "push button", "Press").IsValid());
    EXPECT_FALSE(m_pClient->Find(m_frame, "label", "Press me").IsValid());
    EXPECT_EQ(m_pClient->FindAll(m_frame, "push button").size(), 1u) << m_pClient->Dump(m_frame);
}

TEST_F(AtspiClientTest, DumpListsTheTreeDepthFirstWithTheChosenStates)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject check = Control("check box", "Create a shortcut");
    ASSERT_TRUE(check.DoAction("click")) << check.LastError();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return check.HasState("checked"); }));

    const std::string dump = m_pClient->Dump(m_frame, {"checked", "focusable"});
    // The frame first at depth 0, then the controls in the order of the box,
    // one level below the box that holds them.
    EXPECT_EQ(dump.rfind("0 frame \"Atspi sample\" [", 0), 0u) << dump;
    const std::vector<std::string> lines = {
        "push button \"Press me\" [focusable]\n",
        "check box \"Create a shortcut\" [checked focusable]\n",
        "text \"Folder\" [focusable]\n",
        "progress bar \"Progress\" []\n",
        "label \"Ready\" []\n",
    };
    size_t at = 0;
    int depth = -1;
    for (const std::string& line : lines) {
        const size_t found = dump.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << dump;
        const size_t lineStart = dump.rfind('\n', found) + 1;
        const int lineDepth = std::stoi(dump.substr(lineStart, found - lineStart));
        if (depth >= 0) {
            EXPECT_EQ(lineDepth, depth) << line;
        }
        depth = lineDepth;
        at = found + line.size();
    }
    EXPECT_EQ(depth, 2) << dump;
}

TEST_F(AtspiClientTest, PressingTheButtonThroughItsActionChangesValueAndLabel)
{
    CAtspiEventRecorder events;
    ASSERT_TRUE(events.IsListening()) << events.Error();
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject button = Control("push button", "Press me");
    const CAtspiObject progress = Control("progress bar", "Progress");
    const CAtspiObject label = Control("label", "Ready");
    ASSERT_TRUE(button.IsValid() && progress.IsValid() && label.IsValid());

    const std::vector<std::string> actions = button.Actions();
    ASSERT_NE(std::find(actions.begin(), actions.end(), "click"), actions.end());
    _tagAtspiValue value;
    ASSERT_TRUE(progress.Value(value)) << progress.LastError();
    EXPECT_EQ(value.dCurrent, 0.0);
    EXPECT_EQ(value.dMinimum, 0.0);
    EXPECT_EQ(value.dMaximum, 1.0);
    EXPECT_FALSE(button.DoAction("no such action"));
    EXPECT_FALSE(button.LastError().empty());

    events.Clear();
    ASSERT_TRUE(button.DoAction("click")) << button.LastError();
    // The label keeps its object and changes its name.
    EXPECT_TRUE(m_pClient->WaitFor([&] { return label.Name() == "Pressed"; })) << label.Name();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return progress.Value(value) && value.dCurrent == 0.5; }))
        << value.dCurrent;
    // GTK 3's progress bar announces its value as a property change.
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:property-change:accessible-value", "Progress") > 0;
    })) << events.Dump();
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:property-change:accessible-name", "Pressed") > 0;
    })) << events.Dump();
}

TEST_F(AtspiClientTest, TogglingTheCheckBoxAnnouncesTheCheckedState)
{
    CAtspiEventRecorder events;
    ASSERT_TRUE(events.IsListening()) << events.Error();
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject check = Control("check box", "Create a shortcut");
    ASSERT_TRUE(check.IsValid());
    ASSERT_FALSE(check.HasState("checked"));

    events.Clear();
    ASSERT_TRUE(check.DoAction("click")) << check.LastError();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return check.HasState("checked"); }));
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:state-changed:checked", "Create a shortcut", 1) == 1;
    })) << events.Dump();
    EXPECT_EQ(events.Count("object:state-changed:checked", "Create a shortcut", 0), 0) << events.Dump();

    ASSERT_TRUE(check.DoAction("click")) << check.LastError();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return !check.HasState("checked"); }));
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:state-changed:checked", "Create a shortcut", 0) == 1;
    })) << events.Dump();
}

TEST_F(AtspiClientTest, EntryTextIsSetThroughEditableTextAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject entry = Control("text", "Folder");
    ASSERT_TRUE(entry.IsValid());
    std::string text;
    ASSERT_TRUE(entry.Text(text)) << entry.LastError();
    EXPECT_EQ(text, "/opt/sample");

    // Not ASCII, so that a byte-for-character mix-up shows.
    const std::string wanted = "/srv/Über Tarnwick";
    ASSERT_TRUE(entry.SetText(wanted)) << entry.LastError();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return entry.Text(text) && text == wanted; })) << text;
    EXPECT_GE(entry.Caret(), 0);
    // Objects without the interface say so instead of answering empty text.
    const CAtspiObject button = Control("push button", "Press me");
    EXPECT_FALSE(button.SetText("x"));
    EXPECT_FALSE(button.LastError().empty());
}

TEST_F(AtspiClientTest, ExtentsPlaceEachControlInsideItsWindowOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    _tagAtspiRect window;
    ASSERT_TRUE(m_frame.Extents(window)) << m_frame.LastError();
    EXPECT_GE(window.width, 400);
    EXPECT_GE(window.height, 300);
    // The X server's idea of the window agrees with the accessible one.
    const std::string id = m_pX->WaitWindow(kRole);
    ASSERT_FALSE(id.empty());
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(m_pX->Geometry(id, x, y, w, h));
    EXPECT_EQ(window.width, w);
    EXPECT_EQ(window.height, h);

    int lastBottom = window.y;
    for (const auto& control : std::vector<std::pair<const char*, const char*>>{
             {"push button", "Press me"}, {"check box", "Create a shortcut"}, {"text", "Folder"}}) {
        SCOPED_TRACE(control.second);
        _tagAtspiRect rect;
        ASSERT_TRUE(Control(control.first, control.second).Extents(rect));
        EXPECT_GT(rect.width, 0);
        EXPECT_GT(rect.height, 0);
        EXPECT_GE(rect.x, window.x);
        EXPECT_LE(rect.x + rect.width, window.x + window.width);
        // Stacked top to bottom in a vertical box.
        EXPECT_GE(rect.y, lastBottom);
        lastBottom = rect.y + rect.height;
    }
    EXPECT_LE(lastBottom, window.y + window.height);
}

TEST_F(AtspiClientTest, FocusMovesWithTabAndWithGrabFocus)
{
    CAtspiEventRecorder events;
    ASSERT_TRUE(events.IsListening()) << events.Error();
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject button = Control("push button", "Press me");
    const CAtspiObject check = Control("check box", "Create a shortcut");
    const CAtspiObject entry = Control("text", "Folder");
    ASSERT_TRUE(button.IsValid() && check.IsValid() && entry.IsValid());

    // Focus to the button by the accessibility call, then on with the keyboard.
    const std::string id = m_pX->WaitWindow(kRole);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(m_pX->Xdo({"windowfocus", "--sync", id}), 0);
    ASSERT_TRUE(button.GrabFocus()) << button.LastError();
    ASSERT_TRUE(m_pClient->WaitFor([&] { return button.HasState("focused"); })) << m_pClient->Dump(m_frame);
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:state-changed:focused", "Press me", 1) > 0;
    })) << events.Dump();

    events.Clear();
    ASSERT_TRUE(m_pX->Keys({"Tab"}));
    ASSERT_TRUE(m_pClient->WaitFor([&] { return check.HasState("focused"); })) << m_pClient->Dump(m_frame);
    EXPECT_FALSE(button.HasState("focused"));
    EXPECT_TRUE(m_pClient->WaitFor([&] {
        return events.Count("object:state-changed:focused", "Press me", 0) > 0 &&
               events.Count("object:state-changed:focused", "Create a shortcut", 1) > 0;
    })) << events.Dump();

    ASSERT_TRUE(m_pX->Keys({"Tab"}));
    EXPECT_TRUE(m_pClient->WaitFor([&] { return entry.HasState("focused"); })) << m_pClient->Dump(m_frame);
}

TEST_F(AtspiClientTest, ObjectsOfAProgramThatEndedAreDefunctAndNotFound)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    const CAtspiObject button = Control("push button", "Press me");
    ASSERT_TRUE(button.IsValid());
    EXPECT_FALSE(button.IsDefunct());
    const int pid = m_sample.Pid();

    m_sample.Signal(SIGTERM);
    ASSERT_GE(m_sample.Wait(5000), 0);
    EXPECT_TRUE(m_pClient->WaitFor([&] { return button.IsDefunct(); })) << button.Role();
    // What is not cached would be asked of the program, which is gone. (A
    // read of the extents may fail or be answered by libatspi itself with an
    // empty rectangle once it knows the object is defunct: not checked.)
    EXPECT_TRUE(button.Actions().empty());
    EXPECT_TRUE(m_pClient->WaitFor([&] { return !m_pClient->FindApplication(pid).IsValid(); }));
    EXPECT_FALSE(m_pClient->Find(m_frame, "push button", "Press me").IsValid());
}

// A second suite of the same process: a display of its own, the buses of
// the first (libatspi stays on them), which outlive the first display.
class AtspiLaterSuiteTest : public AtspiClientTest {};

TEST_F(AtspiLaterSuiteTest, FindsItsWindowOnItsOwnDisplayOverTheSameBuses)
{
    ASSERT_NO_FATAL_FAILURE(StartSample());
    EXPECT_EQ(m_frame.Name(), kTitle);
    EXPECT_TRUE(Control("push button", "Press me").IsValid());
    ASSERT_NE(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("AT_SPI_BUS_ADDRESS")), s_pBus->AccessibilityAddress());
}

// Buses of its own, started and stopped by the test. Checked with
// dbus-send, since this process's libatspi belongs to the shared buses.
class AtspiBusTest : public testing::Test {};

TEST_F(AtspiBusTest, StopEndsEveryProcessTheBusesStarted)
{
    std::vector<pid_t> helpers;
    std::string session;
    {
        CAtspiBus bus;
        std::string skip, error;
        const bool started = bus.Start(skip, error);
        if (!skip.empty()) GTEST_SKIP() << skip;
        ASSERT_TRUE(started) << error;
        session = bus.SessionAddress();
        helpers = bus.HelperPids();
        // Launcher, accessibility bus daemon and registry.
        ASSERT_EQ(helpers.size(), 3u);
        for (pid_t pid : helpers) EXPECT_EQ(::kill(pid, 0), 0) << pid;
        // This process and its children talk to the private buses only.
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), session);
        EXPECT_NE(session.find("/tarnwick-atspi"), std::string::npos) << session;
        ASSERT_NE(std::getenv("AT_SPI_BUS_ADDRESS"), nullptr);
        EXPECT_EQ(std::string(std::getenv("AT_SPI_BUS_ADDRESS")), bus.AccessibilityAddress());
        EXPECT_NE(bus.AccessibilityAddress().find("/tarnwick-atspi"), std::string::npos)
            << bus.AccessibilityAddress();
        EXPECT_EQ(std::getenv("NO_AT_BRIDGE"), nullptr);
        // The registry answers on the accessibility bus.
        EXPECT_EQ(CChildProcess::Run({"dbus-send", "--bus=" + bus.AccessibilityAddress(), "--print-reply",
                                      "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                      "org.a11y.atspi.Accessible.GetChildren"},
                                     "", 10000),
                  0);
    }
    for (pid_t pid : helpers) {
        const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        // Gone, or a zombie waiting for whoever adopted it.
        EXPECT_TRUE(stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z"))
            << pid << ": " << stat;
    }
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_TRUE(now == nullptr || std::string(now) != session);
}

TEST_F(AtspiBusTest, SkipsWithTheMissingPieceNamed)
{
    CTempDir empty;
    struct _tagCase {
        const char* variable;
        std::string value;
        const char* named;
    };
    const std::vector<_tagCase> cases = {
        {"PATH", empty.Path(), "dbus-daemon"},
        {"XDG_DATA_DIRS", empty.Path(), "at-spi2-core"},
    };
    for (const _tagCase& c : cases) {
        SCOPED_TRACE(c.variable);
        CScopedEnv env(c.variable, c.value.c_str());
        CAtspiBus bus;
        std::string skip, error;
        EXPECT_FALSE(bus.Start(skip, error));
        EXPECT_NE(skip.find(c.named), std::string::npos) << skip;
        EXPECT_EQ(error, "");
        EXPECT_FALSE(bus.IsRunning());
        EXPECT_TRUE(bus.HelperPids().empty());
    }
}

}  // namespace
