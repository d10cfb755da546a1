// The window pump, helper programs run while the windows are served, and
// screenshots of the real-window suites.
#include "XvfbSupport.h"

#include <gtk/gtk.h>
#include <unistd.h>


#include "support/ChildProcess.h"
#include "ui/toolkit/UIlib.h"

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
