// A private D-Bus session for one real-window suite, on which at-spi2-core's
// accessibility bus is started, so that the programs under test and the
// test's accessibility client meet there and never on the machine's own
// session bus.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class CChildProcess;

// Owns the private session bus daemon and, through it, the accessibility bus
// launcher, the accessibility bus daemon and the registry daemon that D-Bus
// activation starts. Used on the test thread: Start before the first test
// that needs it, Stop (or the destructor) after the last. libatspi connects
// once per process and cannot reconnect, so a test process keeps one bus for
// all its accessibility clients (CAtspiXvfbSuite shares one).
//
// While started, this process's environment names the private buses
// (DBUS_SESSION_BUS_ADDRESS, AT_SPI_BUS_ADDRESS) and has no NO_AT_BRIDGE, so
// programs started with CChildProcess inherit them; ProgramEnv() gives the
// same values for fixtures that build a child's environment themselves.
class CAtspiBus {
public:
    CAtspiBus();
    ~CAtspiBus();
    CAtspiBus(const CAtspiBus&) = delete;
    CAtspiBus& operator=(const CAtspiBus&) = delete;

    // Starts the session bus, starts the accessibility bus on it and
    // switches accessibility on. False with skip set when dbus-daemon or
    // at-spi2-core is not installed, with error set when something installed
    // did not start. The buses do not depend on an X display: programs on
    // any display reach them through the environment.
    bool Start(std::string& skip, std::string& error);
    // Ends the session bus and everything it started; waits until those
    // processes are gone (each at most a few seconds, then killed).
    void Stop();

    bool IsRunning() const { return !m_strSessionAddress.empty(); }
    // D-Bus addresses of the private session bus and of the accessibility bus.
    const std::string& SessionAddress() const { return m_strSessionAddress; }
    const std::string& AccessibilityAddress() const { return m_strA11yAddress; }
    // (name, value) pairs a program's environment needs to show its
    // accessible tree here.
    std::vector<std::pair<std::string, std::string>> ProgramEnv() const;
    // Process ids of what the session bus started (launcher, accessibility
    // bus daemon, registry) as far as they are known; for checks and logs.
    std::vector<pid_t> HelperPids() const;

private:
    bool AskBuses(std::string& error);

    CTempDir m_dir{"tarnwick-atspi"};
    std::unique_ptr<CChildProcess> m_pDaemon;
    std::string m_strSessionAddress;
    std::string m_strA11yAddress;
    pid_t m_nLauncherPid = -1;
    pid_t m_nA11yDaemonPid = -1;
    pid_t m_nRegistryPid = -1;
    CScopedEnvList m_env;
};
