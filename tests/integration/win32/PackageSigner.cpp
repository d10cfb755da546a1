// Package signing on Windows: an Authenticode signature by the demo
// certificate, made by osslsigncode on the Linux side of wine as the build
// makes it (a signed copy, then moved over the file).
#include "integration/PackageSigner.h"

#include "support/win32/LinuxCommand.h"
#include "support/win32/LinuxPath.h"

bool SignWithDemoKey(const std::string& path)
{
    const std::string file = ToLinuxPath(path);
    if (file.empty()) return false;
    const std::string sign = LinuxShellWords({"osslsigncode", "sign", "-certs", DEMO_AUTHENTICODE_CERT, "-key",
                                              DEMO_AUTHENTICODE_KEY, "-h", "sha256", "-in", file, "-out",
                                              file + ".signed"});
    const std::string move = LinuxShellWords({"mv", "-f", "--", file + ".signed", file});
    return RunLinuxCommand(sign + " && " + move, 120000) == 0;
}
