// Fuzz target: the progress file the product's setup package writes, read by
// the setup runner's progress query (copied beside itself, then parsed).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/TextHelpers.h"
#include "install/ConfigOLInteract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string s_progressFile = fuzz::ScratchFolder() + "progress.txt";
    fuzz::WriteWholeFile(s_progressFile, data, size);

    double reported = -1.0;
    CConfigOLInteract runner(L"/nonexistent/setup", Utf8ToWide(s_progressFile), L"",
                             [&reported](const std::wstring&, const double& percent) { reported = percent; });
    const double value = runner.QueryProgress();
    // Whatever the file holds, the runner hands on a finite number.
    if (!std::isfinite(value)) abort();
    if (reported != -1.0 && reported != value) abort();
    return 0;
}
