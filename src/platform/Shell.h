// Opening links, starting programs and restarting the computer; the restart
// goes through a swappable point so that tests never restart the machine.
#pragma once

#include <string>

namespace platform {

// Hands the link to the desktop (xdg-open) without waiting for it. False when
// the link is empty, begins with '-' (it would read as an option) or the
// opener cannot be started. On Windows the shell opens it (ShellExecute),
// and only http: and https: links are taken, since the shell would as
// readily run a program or open a local file.
bool OpenLink(const std::string& url);

// Starts the program directly (no shell, no PATH search) in workDir, or in
// the current folder when workDir is empty, without waiting. A relative path
// is taken from the current folder. False when it cannot be started.
// On Windows the shell starts it (so that a program asking for elevation
// gets it).
bool StartProgram(const std::wstring& path, const std::wstring& workDir);

class IRestarter {
public:
    virtual ~IRestarter() = default;
    // True when the restart was requested (started); it returns without
    // waiting for the system to act on it.
    virtual bool Restart() = 0;
};

// Replaces the restarter (not owned; must outlive its use); null restores
// the default, which runs "systemctl reboot" (on Windows InitiateShutdownW
// with the shutdown privilege). Any thread.
void SetRestarter(IRestarter* restarter);
// Asks the current restarter to restart the computer.
bool RestartComputer();

}  // namespace platform
