// The installer's end-to-end fixture seen as a screen reader sees it: the
// private accessibility buses, a client per test, and the windows found and
// driven through their accessible trees by role and name.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InstallerXvfbFixture.h"
#include "support/AtspiClient.h"
#include "support/AtspiEvents.h"
#include "support/AtspiSuite.h"

namespace xvfbtest {

// The states the tables compare: what a screen reader says about a control.
inline const std::set<std::string> kTableStates = {"enabled",    "focused",   "checked", "modal",
                                                   "is-default", "collapsed", "editable"};

class InstallerAtspi : public InstallerXvfb {
protected:
    static void SetUpTestSuite()
    {
        InstallerXvfb::SetUpTestSuite();
        if (s_skip.empty() && s_error.empty()) StartSharedAtspiBus(s_skip, s_error);
    }
    void SetUp() override
    {
        InstallerXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pClient = std::make_unique<CAtspiClient>();
        ASSERT_TRUE(m_pClient->IsConnected()) << m_pClient->Error();
    }
    void TearDown() override
    {
        InstallerXvfb::TearDown();
        m_pClient.reset();
    }

    // The installer's application on the bus (waits for it to register).
    CAtspiObject App()
    {
        if (!m_appObject.IsValid() || m_appObject.IsDefunct())
            m_appObject = m_pClient->WaitApplication(static_cast<int>(m_app.Pid()), 30000);
        return m_appObject;
    }
    // A top-level window of the installer by role ("frame", "dialog") and
    // name; empty when none shows within the time.
    CAtspiObject WaitTopLevel(const std::string& role, const std::string& name, int timeoutMs = 20000)
    {
        CAtspiObject found;
        m_pClient->WaitFor(
            [&] {
                const CAtspiObject app = App();
                if (!app.IsValid()) return false;
                for (const CAtspiObject& window : m_pClient->TopLevels(app))
                    if (window.Role() == role && window.Name() == name && window.HasState("showing")) {
                        found = window;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Waits for a control of the window and runs its action.
    void Press(const CAtspiObject& window, const std::string& role, const std::string& name,
               const std::string& action = "press")
    {
        const CAtspiObject control = m_pClient->WaitFind(window, role, name);
        ASSERT_TRUE(control.IsValid()) << role << " \"" << name << "\" not in\n" << m_pClient->Dump(window);
        ASSERT_TRUE(control.DoAction(action)) << control.LastError();
    }
    // The window's tree with the table's states, once it has settled to
    // what pred accepts (a page's last change may still be on its way).
    std::string SettledTable(const CAtspiObject& window, const std::function<bool(const std::string&)>& pred)
    {
        std::string table;
        m_pClient->WaitFor(
            [&] {
                table = m_pClient->Dump(window, kTableStates);
                return pred(table);
            },
            10000);
        return table;
    }
    // The name of the window's focused control ("" when none).
    std::string FocusedName(const CAtspiObject& window)
    {
        std::vector<CAtspiObject> stack{window};
        while (!stack.empty()) {
            const CAtspiObject object = stack.back();
            stack.pop_back();
            if (object.HasState("focused")) return object.Name();
            const std::vector<CAtspiObject> children = object.Children();
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
        return "";
    }
    // Presses key ("Tab" or "shift+Tab") until the control of that name has
    // the focus, reading the focus back after each press.
    void TabTo(const CAtspiObject& window, const std::string& name, const std::string& key)
    {
        for (int i = 0; i < 30; ++i) {
            const std::string before = FocusedName(window);
            if (before == name) return;
            ASSERT_TRUE(m_pX->Keys({key}));
            m_pClient->WaitFor([&] { return FocusedName(window) != before; }, 2000);
        }
        FAIL() << key << " never reached \"" << name << "\"\n" << m_pClient->Dump(window, kTableStates);
    }
    // Gives the X input focus to the window of that role (the display runs
    // no window manager that would).
    void FocusWindow(const std::string& role)
    {
        const std::string id = m_pX->WaitWindow(role);
        ASSERT_FALSE(id.empty()) << role;
        ASSERT_EQ(m_pX->Xdo({"windowfocus", "--sync", id}), 0);
    }
    // Starts the installer in a language, with the private buses.
    void StartInstallerIn(const std::string& lang,
                          std::vector<std::pair<std::string, std::string>> extra = {})
    {
        extra.emplace_back("LANG", lang);
        ::unlink(m_dir.File("state.log").c_str());
        ASSERT_TRUE(LaunchInstaller(m_app, m_cdn.BaseUrl(), m_cdn.CaFile(), m_dir.File("out.txt"), extra));
        ASSERT_TRUE(App().IsValid()) << ReadFileBytes(m_dir.File("out.txt"));
    }

    std::unique_ptr<CAtspiClient> m_pClient;
    CAtspiObject m_appObject;
};

}  // namespace xvfbtest
