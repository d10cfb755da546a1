// Tests of the user language code taken from the locale variables.
#include <gtest/gtest.h>

#include "platform/Locale.h"
#include "platform/TestHelpers.h"

using namespace platform;
using namespace platform_test;

namespace {

// LC_ALL, LC_MESSAGES and LANG are read in that order, empty counting as unset; the language is
// the lowercased leading letters before '_', '.' or '@', kept only when two or three letters long,
// as "EN_us" gives "en" and "english_US" gives nothing.
TEST(LocaleTest, LanguageFromFirstSetVariable)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, nullptr, "fr", "fr"},
        {nullptr, nullptr, "pt_BR", "pt"},
        {nullptr, nullptr, "sr@latin", "sr"},
        {nullptr, nullptr, "ast_ES.UTF-8", "ast"},
        {nullptr, nullptr, "EN_us", "en"},
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja"},
        {"es_ES", "ja_JP", "de_DE", "es"},
        {"", "", "zh_CN.UTF-8", "zh"},
        // The first variable that is set decides, even when it names no language.
        {"C", nullptr, "de_DE.UTF-8", ""},
        {nullptr, "POSIX", "de_DE.UTF-8", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "x", ""},
        {nullptr, nullptr, "english_US", ""},
        {nullptr, nullptr, "d3_DE", ""},
        {nullptr, nullptr, "_DE", ""},
    };
    for (const Case& c : cases) {
        // Each scoped variable is restored at the end of the iteration, so cases do not leak into
        // one another.
        CScopedEnv all("LC_ALL", c.all);
        CScopedEnv messages("LC_MESSAGES", c.messages);
        CScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(GetUserLanguageCode(), c.expected)
            << (c.all ? c.all : "-") << " / " << (c.messages ? c.messages : "-") << " / "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace
