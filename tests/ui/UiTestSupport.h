// Shared pieces of the window-logic suite: the headless set-up, a fresh
// install context per test, and actions run inside a dialog's modal loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/RegistrySandbox.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/toolkit/UIlib.h"

class CMessageDialog;

// Per test: an own registry (CRegistrySandbox) and home, the build's Config.ini, English
// unless a test sets another language, a virtual clock, and no quit request
// left behind.
class CUiTest {
public:
    CUiTest();
    ~CUiTest();
    CTempDir m_dir;
    CRegistrySandbox m_registry;
    std::vector<std::unique_ptr<CScopedEnv>> m_vecEnv;
    void SetEnv(const char* name, const char* value);
    // Records an installation of the product at `folder` in the registry.
    void RecordInstallation(const std::wstring& folder);
};

// Runs fn once, inside whatever loop serves the window thread next (such as
// a dialog's modal loop).
void RunSoon(std::function<void()> fn);
// The open message dialog, or null.
CMessageDialog* FindOpenDialog();
// Clicks a control of the open dialog by name; false when there is none.
bool ClickInDialog(const std::wstring& sName);
// Serves the window thread until pred holds (virtual clock; at most 5000 rounds).
bool ServeUntil(const std::function<bool()>& pred);
std::wstring Widen(const std::string& s);
// Switches the catalogs of the build's skin folder to a language code.
void SelectTestLanguage(const std::string& code);
