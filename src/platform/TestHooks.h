// Environment values that only tests, benchmarks and the demo set
// (TARNWICK_TEST_*, the registry and channel name redirections, the headless
// shell). A release build is configured without them: the macro then gives
// null and the variable's name is not even in the binary, so nothing outside
// can steer a released installer through its environment.
#pragma once

#include <cstdlib>

#include "BuildSettings.h"

#if TARNWICK_TEST_HOOKS
#define TARNWICK_TEST_ENV(name) (std::getenv(name))
#else
#define TARNWICK_TEST_ENV(name) (static_cast<const char*>(nullptr))
#endif
