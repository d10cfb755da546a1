// Small helpers shared by the platform tests: the peer program's path, a
// narrow-to-wide path shorthand. Files and environment variables come from
// support/TestFiles.h and support/ScopedEnv.h.
#pragma once

#include <cstdlib>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace platform_test {

inline std::string PeerPath() { return PLATFORM_PEER; }

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace platform_test
