// The installer's start in a process of its own, for the core's tests of a
// second copy: the install context from the skin's Config.ini, then the
// single-instance test, in the entry point's order, and the entry point's
// ending for a second copy (shut-down, status 0 there, nothing written).
//
//   installer_copy <name> <exe-folder> <report-file> hold|finishing|once
//
// The first copy writes "holding" into the report file and keeps the name
// until it is killed ("finishing" first marks its setup as finishing;
// "once" ends at once instead). A second copy writes nothing and ends with
// status 10, or 11 when the first one was only finishing, so the test can
// tell what it saw; 2 is a usage error.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/StartUp.h"
#include "core/TextHelpers.h"
#include "platform/Arguments.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args = platform::GetArguments(argc, argv);
    if (args.size() != 5) return 2;
    const std::string& mode = args[4];
    _tagProcessHooks hooks;
    StartUp(hooks, Utf8ToWide(args[2]));
    bool bFinishing = false;
    if (IsAnotherCopyRunning(Utf8ToWide(args[1]), &bFinishing)) {
        ShutDown(hooks);
        return bFinishing ? 11 : 10;
    }
    if (mode == "finishing") MarkSetupFinishing();
    std::FILE* report = platform::OpenFile(Utf8ToWide(args[3]), "wb");
    if (report == nullptr || std::fputs("holding", report) < 0 || std::fclose(report) != 0) return 2;
    if (mode == "once") {
        ShutDown(hooks);
        return 0;
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
