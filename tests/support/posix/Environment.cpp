// The fixtures' environment changes through the C library.
#include <cstdlib>

#include "support/ScopedEnv.h"

std::optional<std::string> GetTestEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void SetTestEnv(const char* name, const char* value)
{
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}
