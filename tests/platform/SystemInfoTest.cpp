// Tests of the machine facts.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>

#include "platform/SystemInfo.h"

using namespace platform;

namespace {

// Checks the architecture only for uname machine names x86_64 and aarch64. Any other machine only
// has its processor count checked.
TEST(SystemInfoTest, ArchitectureAndProcessorsOfThisMachine)
{
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    _tagSystemInfo info;
    GetNativeSystemInfo(info);
    const std::string machine = names.machine;
    if (machine == "x86_64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    } else if (machine == "aarch64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);
    }
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    // The reported count must lie between 1 and the configured processor count, and
    // GetProcessorCount must give exactly the same number.
    EXPECT_LE(info.dwNumberOfProcessors, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_CONF)));
    EXPECT_EQ(GetProcessorCount(), info.dwNumberOfProcessors);
}

}  // namespace
