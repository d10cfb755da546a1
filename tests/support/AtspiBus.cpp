// The private session bus and the accessibility bus started through it:
// configuration, start by D-Bus activation, addresses and the clean-up of
// processes that were started by activation rather than by us.
#include "support/AtspiBus.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

// The service file at-spi2-core installs for the accessibility bus launcher,
// looked up in the data folders as D-Bus does; empty when none is installed.
std::string FindServiceFile(const std::string& subdir, const std::string& name)
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = (dirs != nullptr && *dirs != '\0') ? dirs : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':')) {
        const std::string path = dir + "/dbus-1/" + subdir + "/" + name + ".service";
        if (!dir.empty() && PathExists(path)) return path;
    }
    return "";
}

// The program of a service file's Exec line, without its arguments.
std::string ServiceProgram(const std::string& serviceFile)
{
    std::ifstream in(serviceFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::string exec = line.substr(5);
        return exec.substr(0, exec.find(' '));
    }
    return "";
}

bool ProcessGone(pid_t pid)
{
    if (pid <= 0) return true;
    if (::kill(pid, 0) != 0) return true;
    // Activated services are not our children: once they end they stay
    // zombies of whoever adopted them, which is gone enough for us.
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

pid_t ParentOf(pid_t pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream in(stat.substr(paren + 2));
    char state = 0;
    long parent = -1;
    in >> state >> parent;
    return static_cast<pid_t>(parent);
}

// The one child process of a process (the launcher runs one bus daemon).
pid_t ChildOf(pid_t parent)
{
    GDir* dir = g_dir_open("/proc", 0, nullptr);
    if (dir == nullptr) return -1;
    pid_t found = -1;
    while (const char* name = g_dir_read_name(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (end == name || *end != '\0') continue;
        if (ParentOf(static_cast<pid_t>(pid)) == parent) {
            found = static_cast<pid_t>(pid);
            break;
        }
    }
    g_dir_close(dir);
    return found;
}

// A connection to a message bus by address, registered with its daemon.
GDBusConnection* Connect(const std::string& address, std::string& error)
{
    GError* err = nullptr;
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (conn == nullptr) {
        error = "cannot connect to " + address + ": " + (err != nullptr ? err->message : "");
        g_clear_error(&err);
    }
    return conn;
}

// Calls a method and returns its reply (null with error set on failure).
GVariant* Call(GDBusConnection* conn, const char* dest, const char* path, const char* iface,
               const char* method, GVariant* args, const GVariantType* replyType, std::string& error)
{
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(conn, dest, path, iface, method, args, replyType,
                                                  G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &err);
    if (reply == nullptr) {
        error = std::string(iface) + "." + method + " on " + dest +
                " failed: " + (err != nullptr ? err->message : "");
        g_clear_error(&err);
    }
    return reply;
}

pid_t OwnerPid(GDBusConnection* conn, const char* name, std::string& error)
{
    GVariant* reply =
        Call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), error);
    if (reply == nullptr) return -1;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// Asks a process to end and kills it when it does not within two seconds.
void EndProcess(pid_t pid)
{
    if (ProcessGone(pid)) return;
    ::kill(pid, SIGTERM);
    if (!WaitUntil([pid] { return ProcessGone(pid); }, 2000, 20)) {
        ::kill(pid, SIGKILL);
        WaitUntil([pid] { return ProcessGone(pid); }, 2000, 20);
    }
}

}  // namespace

CAtspiBus::CAtspiBus() = default;

CAtspiBus::~CAtspiBus() { Stop(); }

bool CAtspiBus::Start(std::string& skip, std::string& error)
{
    const std::string daemon = FindProgram("dbus-daemon");
    const std::string busService = FindServiceFile("services", "org.a11y.Bus");
    const std::string launcher = busService.empty() ? "" : ServiceProgram(busService);
    if (daemon.empty()) {
        skip = "dbus-daemon is needed for the accessibility tests";
        return false;
    }
    if (launcher.empty() || ::access(launcher.c_str(), X_OK) != 0 ||
        FindServiceFile("accessibility-services", "org.a11y.atspi.Registry").empty()) {
        skip = "at-spi2-core (at-spi-bus-launcher, at-spi2-registryd) is needed for the accessibility tests";
        return false;
    }
    if (m_dir.Path().empty()) {
        error = "no temporary folder for the private bus";
        return false;
    }

    // Our own bus configuration: a socket in our folder and one activatable
    // service, the accessibility bus launcher. The standard session
    // configuration would also activate whatever else is installed (dconf,
    // systemd units) and leave it running past the suite.
    const std::string services = m_dir.File("services");
    const std::string run = m_dir.File("run");
    ::mkdir(services.c_str(), 0700);
    ::mkdir(run.c_str(), 0700);
    WriteFileBytes(services + "/org.a11y.Bus.service",
                   "[D-BUS Service]\nName=org.a11y.Bus\nExec=" + launcher + "\n");
    const std::string config = m_dir.File("session.conf");
    WriteFileBytes(config,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=" +
                       m_dir.Path() +
                       "</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <servicedir>" +
                       services +
                       "</servicedir>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n");

    // Activated services get the daemon's environment. The launcher puts the
    // accessibility bus socket at a fixed name under XDG_RUNTIME_DIR/at-spi/:
    // in the user's runtime folder it would replace a desktop session's own
    // accessibility bus. Without DISPLAY it publishes no AT_SPI_BUS property
    // on anybody's root window and holds no connection to the X server of
    // the suite that started it, which ends before later suites of the
    // process. Its settings (toolkit-accessibility) stay in memory instead
    // of reaching the user's dconf database.
    {
        CScopedEnvList daemonEnv;
        daemonEnv.Set("DISPLAY", nullptr);
        daemonEnv.Set("WAYLAND_DISPLAY", nullptr);
        daemonEnv.Set("XDG_RUNTIME_DIR", run);
        daemonEnv.Set("GSETTINGS_BACKEND", "memory");
        daemonEnv.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        daemonEnv.Set("AT_SPI_BUS_ADDRESS", nullptr);
        m_pDaemon = std::make_unique<CChildProcess>();
        if (!m_pDaemon->Start({daemon, "--config-file=" + config, "--nofork", "--print-address=1"},
                              m_dir.File("daemon.log"))) {
            error = "dbus-daemon did not start";
            m_pDaemon.reset();
            return false;
        }
    }
    std::string address;
    WaitUntil(
        [&] {
            std::istringstream log(ReadFileBytes(m_dir.File("daemon.log")));
            std::string line;
            while (std::getline(log, line))
                if (line.rfind("unix:", 0) == 0) address = line;
            return !address.empty() || !m_pDaemon->IsRunning();
        },
        10000, 20);
    if (address.empty()) {
        error = "dbus-daemon printed no address: " + ReadFileBytes(m_dir.File("daemon.log"));
        Stop();
        return false;
    }
    m_strSessionAddress = address;
    if (!AskBuses(error)) {
        Stop();
        return false;
    }

    // GTK 3 links its ATK bridge and starts it unless NO_AT_BRIDGE is 1;
    // the bridge (like libatspi in this process) takes the accessibility bus
    // from AT_SPI_BUS_ADDRESS, else from the AT_SPI_BUS property of the X
    // root window, else from org.a11y.Bus on the session bus. Naming it
    // directly leaves nothing to a property another session left on the
    // display; the session bus address keeps the fallback and every other
    // D-Bus use of the programs off the machine's own bus.
    for (const auto& value : ProgramEnv()) m_env.Set(value.first.c_str(), value.second);
    m_env.Set("NO_AT_BRIDGE", nullptr);
    return true;
}

bool CAtspiBus::AskBuses(std::string& error)
{
    GDBusConnection* session = Connect(m_strSessionAddress, error);
    if (session == nullptr) return false;
    bool ok = false;
    do {
        // Accessibility on, as a screen reader's start does: GTK 3's bridge
        // does not wait for it, but toolkits that ask org.a11y.Status before
        // exposing a tree (Qt, for one) do.
        GVariant* set =
            Call(session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                 g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
                 error);
        if (set == nullptr) break;
        g_variant_unref(set);
        GVariant* reply = Call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                               nullptr, G_VARIANT_TYPE("(s)"), error);
        if (reply == nullptr) break;
        const gchar* a11y = nullptr;
        g_variant_get(reply, "(&s)", &a11y);
        m_strA11yAddress = a11y != nullptr ? a11y : "";
        g_variant_unref(reply);
        m_nLauncherPid = OwnerPid(session, "org.a11y.Bus", error);
        ok = !m_strA11yAddress.empty() && m_nLauncherPid > 0;
        if (!ok && error.empty()) error = "the accessibility bus launcher gave no address";
    } while (false);
    g_object_unref(session);
    if (!ok) return false;

    // The registry is started now rather than by the first program, so
    // that its process is known and ended with the rest.
    GDBusConnection* a11y = Connect(m_strA11yAddress, error);
    if (a11y == nullptr) return false;
    GVariant* started = Call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "StartServiceByName", g_variant_new("(su)", "org.a11y.atspi.Registry", 0u),
                             G_VARIANT_TYPE("(u)"), error);
    if (started != nullptr) {
        g_variant_unref(started);
        m_nRegistryPid = OwnerPid(a11y, "org.a11y.atspi.Registry", error);
    }
    g_object_unref(a11y);
    m_nA11yDaemonPid = ChildOf(m_nLauncherPid);
    return m_nRegistryPid > 0;
}

void CAtspiBus::Stop()
{
    m_env.Restore();
    if (m_pDaemon != nullptr) {
        // Without its session bus the launcher ends and takes the
        // accessibility bus with it, whose end ends the registry.
        // It ends at once on SIGTERM; should it not, the destructor
        // kills and reaps it.
        m_pDaemon->Signal(SIGTERM);
        m_pDaemon->Wait(5000);
        m_pDaemon.reset();
    }
    // Each waits two seconds at most and is then killed, so Stop ends.
    for (pid_t pid : {m_nLauncherPid, m_nA11yDaemonPid, m_nRegistryPid}) EndProcess(pid);
    m_nLauncherPid = m_nA11yDaemonPid = m_nRegistryPid = -1;
    m_strSessionAddress.clear();
    m_strA11yAddress.clear();
}

std::vector<std::pair<std::string, std::string>> CAtspiBus::ProgramEnv() const
{
    return {{"DBUS_SESSION_BUS_ADDRESS", m_strSessionAddress}, {"AT_SPI_BUS_ADDRESS", m_strA11yAddress}};
}

std::vector<pid_t> CAtspiBus::HelperPids() const
{
    std::vector<pid_t> pids;
    for (pid_t pid : {m_nLauncherPid, m_nA11yDaemonPid, m_nRegistryPid})
        if (pid > 0) pids.push_back(pid);
    return pids;
}
