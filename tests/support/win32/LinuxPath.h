// Names of one file on the two sides of wine: Windows paths for this
// process, Linux paths for the Linux programs it runs (nginx, openssl, sh).
// Wine shows the Linux root as drive Z:, so Z:\tmp\a is /tmp/a.
#pragma once

#include <string>

// The Linux path of a path of this process (made absolute first); other
// drives than Z: are resolved by wine itself. Empty when there is none (a
// relative result, or not running under wine).
std::string ToLinuxPath(const std::string& windowsPath);
// The Windows path (on Z:) of an absolute Linux path; empty for a relative one.
std::string FromLinuxPath(const std::string& linuxPath);
// Whether this process runs under wine.
bool RunningUnderWine();
