// CXvfbServer (a free display number claimed by its lock file), CXDisplayTools
// (windows by role through Xlib; xdotool and import run as child programs)
// and CScreenShot (cairo).
#include "support/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

CScreenShot::~CScreenShot()
{
    if (m_pSurface != nullptr) cairo_surface_destroy(m_pSurface);
}

// Any earlier surface is freed first, so one CScreenShot can be loaded again. On failure cairo
// returns a surface in an error state, not null, so the status check is what reports success.
bool CScreenShot::Load(const std::string& pngFile)
{
    if (m_pSurface != nullptr) cairo_surface_destroy(m_pSurface);
    m_pSurface = cairo_image_surface_create_from_png(pngFile.c_str());
    return cairo_surface_status(m_pSurface) == CAIRO_STATUS_SUCCESS;
}

int CScreenShot::Width() const
{
    return m_pSurface != nullptr ? cairo_image_surface_get_width(m_pSurface) : 0;
}

int CScreenShot::Height() const
{
    return m_pSurface != nullptr ? cairo_image_surface_get_height(m_pSurface) : 0;
}

// Pixels outside the image give a default TRgb. The pixel is read as one 32-bit word at row y
// (stride bytes per row, which may exceed width*4) and byte x*4. In cairo's 32-bit image formats
// red is bits 16 to 23, green 8 to 15 and blue 0 to 7 of that native-order word, so the channels
// are taken by shifts rather than by byte position; for example 0x00FF8000 gives (255, 128, 0).
TRgb CScreenShot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return TRgb{};
    const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return TRgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
}

CXvfbServer::CXvfbServer() = default;

CXvfbServer::~CXvfbServer() { Stop(); }

// skip is set when a tool is missing, so the test skips rather than fails; error is set only when
// no display number could be claimed.
bool CXvfbServer::Start(int width, int height, std::string& skip, std::string& error)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty() || FindProgram("xdotool").empty() || FindProgram("import").empty()) {
        skip = "Xvfb, xdotool and ImageMagick's import are needed";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A display number nobody uses; the display is ours once its lock file
    // names our server (a suite started at the same moment may have taken
    // the number).
    for (int n = 150 + static_cast<int>(::getpid() % 200); n < 600 && m_pServer == nullptr; ++n) {
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // X clients try the abstract socket first; a server of another
        // file-system view may hold it without a file we could see.
        const std::string abstractName = "@" + sock + "\n";
        if (PathExists(lock) || PathExists(sock) ||
            ReadFileBytes("/proc/net/unix").find(abstractName) != std::string::npos)
            continue;
        auto server = std::make_unique<CChildProcess>();
        // A server that cannot be started only moves the search on to the next number.
        if (!server->Start({xvfb, ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp",
                            // One program after another: without this the server resets when
                            // the last client leaves and refuses the next one meanwhile.
                            "-noreset"}))
            continue;
        // atol skips leading blanks in the lock file and stops at the first non-digit, so the pid
        // written there compares with the child's.
        auto ours = [&] { return PathExists(sock) && std::atol(ReadFileBytes(lock).c_str()) == server->Pid(); };
        // Waits up to 5000 ms in 25 ms steps, until the server exits or claims the number. The
        // result is not needed because both conditions are checked again below.
        WaitUntil([&] { return !server->IsRunning() || ours(); }, 5000, 25);
        // Still running a moment later: it was not refused the number.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The server is kept only when it still runs and owns the display; setting m_pServer also
        // ends the loop.
        if (server->IsRunning() && ours()) {
            m_pServer = std::move(server);
            m_strName = ":" + std::to_string(n);
        }
    }
    if (m_pServer == nullptr) error = "no Xvfb display could be started";
    return m_pServer != nullptr;
}

// Does nothing when no server is held, so the destructor may follow an explicit Stop. The display
// name is cleared with the server.
void CXvfbServer::Stop()
{
    if (m_pServer == nullptr) return;
    m_pServer->Signal(SIGTERM);
    m_pServer->Wait(5000);
    m_pServer.reset();
    m_strName.clear();
}

CXDisplayTools::CXDisplayTools(std::string display, std::string tempDir)
    : m_strDisplay(std::move(display)),
      m_strTempDir(std::move(tempDir)),
      m_strXdotool(FindProgram("xdotool")),
      m_strImport(FindProgram("import"))
{
}

// DISPLAY names this display only for the duration of the call, because CScopedEnv puts the old
// value back. The child's result is returned as it is, and callers treat 0 as success.
int CXDisplayTools::Xdo(const std::vector<std::string>& args, const std::string& outFile) const
{
    std::vector<std::string> argv = {m_strXdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    CScopedEnv display("DISPLAY", m_strDisplay.c_str());
    return CChildProcess::Run(argv, outFile, 20000);
}

namespace {

// Windows come and go while the tree is read: requests about a window that
// is gone fail, and the walk skips it (Xlib's own handler would exit).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A property of 8-bit items as bytes; empty when the window lacks it.
std::string ReadTextProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    // The length is counted in 32-bit units, so at most 16384 bytes are read and longer values are
    // cut. A property whose items are not 8-bit gives "", but the data is still freed below.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 8)
        value.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    return value;
}

// Depth first from window: the first viewable window whose WM_WINDOW_ROLE is
// role (None when there is none). An unmapped window hides its subtree.
Window FindViewableWithRole(Display* display, Window window, Atom roleAtom, const std::string& role)
{
    XWindowAttributes attrs;
    // A failed request for a window that has vanished returns 0 under IgnoreXError and ends this
    // branch. The window is checked before its children, so an outer window wins over a nested one
    // with the same role.
    if (XGetWindowAttributes(display, window, &attrs) == 0 || attrs.map_state != IsViewable) return None;
    if (ReadTextProperty(display, window, roleAtom) == role) return window;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return None;
    Window found = None;
    // Children are searched in the order XQueryTree lists them, and the first match stops the
    // search.
    for (unsigned int i = 0; i < count && found == None; ++i)
        found = FindViewableWithRole(display, children[i], roleAtom, role);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Each call opens its own connection. The error handler, which is global to the process, is
// replaced only while the tree is searched every 50 ms. The result is the window's id in decimal,
// the form Title, Geometry and xdotool take; "" when the display cannot be opened or time runs
// out.
std::string CXDisplayTools::WaitWindow(const std::string& role, int timeoutMs) const
{
    Display* display = XOpenDisplay(m_strDisplay.c_str());
    if (display == nullptr) return std::string();
    const auto previous = XSetErrorHandler(IgnoreXError);
    const Atom roleAtom = XInternAtom(display, "WM_WINDOW_ROLE", False);
    Window found = None;
    WaitUntil(
        [&] {
            found = FindViewableWithRole(display, DefaultRootWindow(display), roleAtom, role);
            return found != None;
        },
        timeoutMs, 50);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found != None ? std::to_string(found) : std::string();
}

bool CXDisplayTools::WaitWindowGone(const std::string& role, int timeoutMs) const
{
    // WaitWindow gets a 1 ms limit, so each poll is a quick check rather than a wait. A display
    // that cannot be opened also counts as gone.
    return WaitUntil([&] { return WaitWindow(role, 1).empty(); }, timeoutMs, 50);
}

std::string CXDisplayTools::Title(const std::string& id) const
{
    Display* display = XOpenDisplay(m_strDisplay.c_str());
    if (display == nullptr) return std::string();
    const auto previous = XSetErrorHandler(IgnoreXError);
    // _NET_WM_NAME is preferred, and the older WM_NAME is read when it is empty or missing.
    const Window window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
    std::string title = ReadTextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False));
    if (title.empty()) title = ReadTextProperty(display, window, XA_WM_NAME);
    // XSync collects any error about a vanished window while IgnoreXError is still installed,
    // before the earlier handler comes back.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return title;
}

bool CXDisplayTools::Geometry(const std::string& id, int& x, int& y, int& w, int& h) const
{
    const std::string out = m_strTempDir + "/geometry.txt";
    ::unlink(out.c_str());
    if (Xdo({"getwindowgeometry", "--shell", id}, out) != 0) return false;
    std::istringstream in(ReadFileBytes(out));
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Lines come as KEY=VALUE ("X=100"). The outputs may be partly changed even when the call
        // returns false.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") x = value, ++found;
        if (key == "Y") y = value, ++found;
        if (key == "WIDTH") w = value, ++found;
        if (key == "HEIGHT") h = value, ++found;
    }
    return found == 4;
}

bool CXDisplayTools::WaitSettled(const std::string& id, int timeoutMs) const
{
    int x = -1, y = -1, w = 0, h = 0, lastX = -2, lastY = -2;
    // Each poll sleeps 300 ms and reads the position again, which is why the poll step is only 1
    // ms. Settled means the position equals the previous reading and x > 0; the starting values -1
    // and -2 keep the first reading from matching. A window placed at x 0 or less never counts as
    // settled.
    const bool settled = WaitUntil(
        [&] {
            lastX = x, lastY = y;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return Geometry(id, x, y, w, h) && x == lastX && y == lastY && x > 0;
        },
        timeoutMs, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return settled;
}

bool CXDisplayTools::ClickIn(const std::string& id, int cx, int cy) const
{
    int x = 0, y = 0, w = 0, h = 0;
    if (!Geometry(id, x, y, w, h)) return false;
    // cx and cy are relative to the window's top-left corner: a window at (100, 50) clicked at
    // (10, 20) gets button 1 at 110 70.
    const bool ok = Xdo({"mousemove", std::to_string(x + cx), std::to_string(y + cy), "click", "1"}) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
}

bool CXDisplayTools::Keys(const std::vector<std::string>& keys) const
{
    // Each entry of keys is passed to xdotool key as its own argument, with 60 ms between keys.
    std::vector<std::string> args = {"key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    const bool ok = Xdo(args) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
}

namespace {
// Set while RequestClose waits for the server's answer: a window that went
// away meanwhile makes the request fail instead of ending the test process
// (Xlib's own handler exits on any error).
bool g_bXRequestFailed = false;
int RecordXError(Display*, XErrorEvent*)
{
    g_bXRequestFailed = true;
    return 0;
}
}  // namespace

// Asks the window to close through WM_PROTOCOLS with WM_DELETE_WINDOW, as a window manager would,
// rather than destroying it. The flag is cleared before RecordXError is installed.
bool CXDisplayTools::RequestClose(const std::string& id) const
{
    Display* display = XOpenDisplay(m_strDisplay.c_str());
    if (display == nullptr) return false;
    const Window window = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    g_bXRequestFailed = false;
    const auto previous = XSetErrorHandler(RecordXError);
    // With no event mask the event goes to the client that created the window.
    bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    // XSync waits for the server's reply, so an error about a vanished window is recorded before
    // the flag is read.
    XSync(display, False);
    sent = sent && !g_bXRequestFailed;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return sent;
}

bool CXDisplayTools::Type(const std::string& text) const
{
    // The whole text is one argument, typed with 20 ms between characters.
    const bool ok = Xdo({"type", "--delay", "20", text}) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ok;
}

bool CXDisplayTools::Shot(CScreenShot& shot, const std::string& keepAs) const
{
    const std::string file = keepAs.empty() ? m_strTempDir + "/shot.png" : keepAs;
    CScopedEnv display("DISPLAY", m_strDisplay.c_str());
    // import captures the root window, which is the whole screen, as 24-bit PNG. Without keepAs
    // each call overwrites shot.png in the temp folder.
    if (CChildProcess::Run({m_strImport, "-window", "root", "PNG24:" + file}, "", 20000) != 0) return false;
    return shot.Load(file);
}
