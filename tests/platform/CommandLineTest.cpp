// Windows command-line splitting and quoting, the same on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Process.h"

namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLineTest, SplitsCommandLineByWindowsRules)
{
    // In L"p a\\\\\"b c\"" the line holds two backslashes and then a quote. The pair becomes one
    // backslash and the quote opens quoting, so " b c" joins the argument as a\b c.
    struct {
        const wchar_t* line;
        Args argv;
    } const cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"  prog\t a   b  ", {L"prog", L"a", L"b"}},
        {L"\"C:\\Program Files\\x.exe\" /q", {L"C:\\Program Files\\x.exe", L"/q"}},
        // program name: backslashes are never escapes there
        {L"\"a\\\\\" b", {L"a\\\\", L"b"}},
        {L"p \"a b\" c", {L"p", L"a b", L"c"}},
        {L"p /DIR=\"/opt/my dir\" x", {L"p", L"/DIR=/opt/my dir", L"x"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},        // 3 backslashes + quote
        {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},      // 2 backslashes + quote
        {L"p a\\b\\\\c", {L"p", L"a\\b\\\\c"}},      // no quote: literal
        {L"p \"\"", {L"p", L""}},                    // empty argument
        {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},  // "" in quotes: quote, quoting ends
        {L"p \"\"\"a\"", {L"p", L"\"a"}},
        {L"p \"unterminated arg", {L"p", L"unterminated arg"}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        // The input is printed with each failure, since the table index is not.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.argv);
    }
}

TEST(CommandLineTest, EscapedArgumentsSplitBackUnchanged)
{
    // The texts cover spaces, quotes, trailing backslashes that could escape a closing quote, an
    // empty string and shell syntax, which must all come back literally.
    const wchar_t* texts[] = {L"plain",     L"with space", L"quote\"inside", L"trail\\",  L"trail space\\",
                              L"\\\\\"mix", L"",           L"$(touch x);'`", L"a\\\\b c", L"\"\""};
    for (const wchar_t* t : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(t)));
        // Putting plain words on both sides shows the escaped text neither merges with nor splits
        // from its neighbours.
        const Args argv = platform::SplitArguments(L"first " + platform::EscapeArgument(t) + L" last");
        EXPECT_EQ(argv, (Args{L"first", t, L"last"}));
    }
    // Passing false leaves the text unquoted, so the space stays bare.
    EXPECT_EQ(platform::EscapeArgument(L"/opt/a b", false), L"/opt/a b");
}

}  // namespace
