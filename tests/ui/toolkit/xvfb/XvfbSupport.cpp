// CXvfbDisplay (a free display number found by its lock file and socket, the
// server started on it and waited for until its socket appears), the window
// pump and screenshots of the real-window suites.
#include "XvfbSupport.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/ChildProcess.h"
#include "ui/toolkit/UIlib.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

CXvfbDisplay::CXvfbDisplay() = default;

CXvfbDisplay::~CXvfbDisplay() { Stop(); }

bool CXvfbDisplay::Start(std::string& sSkip, std::string& sError)
{
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        sSkip = "Xvfb is not installed";
        return false;
    }
    // A display number nobody uses: no lock file and no socket; Xvfb
    // refuses a taken number itself, so a lost race just moves on.
    for (int n = 90 + static_cast<int>(::getpid() % 50); n < 400 && m_pServer == nullptr; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (FileExists(lock) || FileExists(sock)) continue;
        auto server = std::make_unique<CChildProcess>();
        if (!server->Start({xvfb, ":" + std::to_string(n), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                            // Clients come and go: no server reset (and refused connections) in between.
                            "-noreset"}))
            continue;
        for (int i = 0; i < 200 && server->IsRunning() && !FileExists(sock); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (server->IsRunning() && FileExists(sock)) {
            m_pServer = std::move(server);
            m_sName = ":" + std::to_string(n);
        } else if (server->IsRunning()) {
            server->Signal(SIGTERM);
            server->Wait();
        }
    }
    if (m_pServer == nullptr) {
        sError = "Xvfb is installed but no display could be started";
        return false;
    }
    return true;
}

void CXvfbDisplay::Stop()
{
    if (m_pServer == nullptr) return;
    m_pServer->Signal(SIGTERM);
    m_pServer->Wait();
    m_pServer.reset();
}

void PumpOnce()
{
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    CWindowWnd::RunLoopUntil([] { return true; });
}

void Pump(int ms)
{
    WaitUntil(
        [] {
            PumpOnce();
            return false;
        },
        ms, 5);
}

int RunTool(const std::vector<std::string>& args)
{
    CChildProcess tool;
    if (!tool.Start(args)) return -1;
    // A tool still running after 30 s is killed by the destructor.
    if (!PumpUntil([&tool] { return !tool.IsRunning(); }, 30000)) return -1;
    return tool.Wait(0);
}

bool TakeScreenshot(const std::string& sImport, const std::string& sDisplay, const std::string& sTempDir,
                    TShot& shot)
{
    if (sImport.empty()) return false;
    std::string file = sTempDir + "/toolkit-xvfb-" + std::to_string(::getpid()) + ".png";
    if (RunTool({sImport, "-display", sDisplay, "-window", "root", "PNG24:" + file}) != 0) return false;
    shot = TShot();
    shot.s = cairo_image_surface_create_from_png(file.c_str());
    ::unlink(file.c_str());
    return cairo_surface_status(shot.s) == CAIRO_STATUS_SUCCESS;
}
