// Start-up timing lines on stderr, switched on by the benchmark's variable.
#include "core/StartUpTrace.h"

#include <cstdio>
#include <ctime>

#include "platform/TestHooks.h"

namespace {

bool TraceOn()
{
    static const bool s_bOn = [] {
        const char* value = TARNWICK_TEST_ENV("TARNWICK_BENCH_TRACE");
        return value != nullptr && value[0] == '1';
    }();
    return s_bOn;
}

}  // namespace

void TraceStartUp(const char* phase)
{
    if (!TraceOn()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "start-up %s %lld\n", phase,
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}
