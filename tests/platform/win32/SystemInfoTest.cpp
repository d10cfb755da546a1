// Tests of the machine facts and the user's language on Windows.
#include <gtest/gtest.h>

#include "Win32TestHelpers.h"
#include "platform/Locale.h"
#include "platform/SystemInfo.h"

using namespace platform;
using namespace win32_test;

namespace {

TEST(SystemInfoTest, ArchitectureAndProcessorsOfThisMachine)
{
    _tagSystemInfo info;
    GetNativeSystemInfo(info);
    // An x64 program runs on an x64 machine or an ARM64 one.
    EXPECT_TRUE(info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64)
        << info.wProcessorArchitecture;
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_LE(info.dwNumberOfProcessors, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    EXPECT_EQ(GetProcessorCount(), info.dwNumberOfProcessors);
}

// The count is what the process may use, not what the machine has.
TEST(SystemInfoTest, ProcessorCountFollowsTheAffinity)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    if ((system & (system - 1)) == 0) {
        GTEST_SKIP() << "one processor: no smaller affinity to set";
    }
    const DWORD_PTR lowest = system & (~system + 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
    const uint32_t count = GetProcessorCount();
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), process));
    EXPECT_EQ(count, 1u);
}

TEST(LocaleTest, LanguageOfTheUsersLocale)
{
    // The language part of the locale's name ("de-DE" -> "de").
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    std::wstring language(name);
    language = language.substr(0, language.find(L'-'));
    for (wchar_t& c : language) c = static_cast<wchar_t>(::towlower(c));
    const std::string code = GetUserLanguageCode();
    EXPECT_EQ(code, detail::ToNative(language));
    EXPECT_TRUE(code.size() == 2 || code.size() == 3) << code;
}

}  // namespace
