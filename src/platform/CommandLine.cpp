// Windows command-line splitting and quoting (the rules of
// CommandLineToArgvW), shared by every system: the installer reads and builds
// Windows-style parameter strings wherever it runs.
#include "platform/Process.h"

#include <string>
#include <vector>

namespace platform {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits the arguments part starting at pos, appending to out.
void SplitFrom(const std::wstring& text, size_t pos, std::vector<std::wstring>& out)
{
    const size_t n = text.size();
    while (pos < n) {
        while (pos < n && IsBlank(text[pos])) ++pos;
        if (pos >= n) break;
        std::wstring arg;
        bool inQuote = false;
        while (pos < n) {
            const wchar_t c = text[pos];
            if (IsBlank(c) && !inQuote) break;
            if (c == L'\\') {
                size_t count = 0;
                while (pos < n && text[pos] == L'\\') {
                    ++count;
                    ++pos;
                }
                if (pos < n && text[pos] == L'"') {
                    arg.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        arg.push_back(L'"');
                        ++pos;
                    }
                    // even: the quote is handled as a quote on the next pass
                } else {
                    arg.append(count, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (inQuote && pos + 1 < n && text[pos + 1] == L'"') {
                    // "" inside quotes: a literal quote, and the quoted part ends
                    arg.push_back(L'"');
                    pos += 2;
                    inQuote = false;
                } else {
                    inQuote = !inQuote;
                    ++pos;
                }
                continue;
            }
            arg.push_back(c);
            ++pos;
        }
        out.push_back(arg);
    }
}

}  // namespace

std::vector<std::wstring> SplitArguments(const std::wstring& parameters)
{
    std::vector<std::wstring> out;
    SplitFrom(parameters, 0, out);
    return out;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> out;
    size_t pos = 0;
    const size_t n = commandLine.size();
    while (pos < n && IsBlank(commandLine[pos])) ++pos;
    if (pos >= n) return out;
    // The program name takes no escapes: up to the closing quote, or up to
    // white space when it does not start with a quote.
    std::wstring program;
    if (commandLine[pos] == L'"') {
        const size_t close = commandLine.find(L'"', pos + 1);
        const size_t end = close == std::wstring::npos ? n : close;
        program = commandLine.substr(pos + 1, end - pos - 1);
        pos = close == std::wstring::npos ? n : close + 1;
    } else {
        size_t end = pos;
        while (end < n && !IsBlank(commandLine[end])) ++end;
        program = commandLine.substr(pos, end - pos);
        pos = end;
    }
    out.push_back(program);
    SplitFrom(commandLine, pos, out);
    return out;
}

std::wstring EscapeArgument(const std::wstring& text, bool wrapQuotes)
{
    std::wstring out;
    if (wrapQuotes) out.push_back(L'"');
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
            out.push_back(L'"');
        } else {
            out.append(backslashes, L'\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so they stay literal.
    out.append(backslashes * 2, L'\\');
    if (wrapQuotes) out.push_back(L'"');
    return out;
}

}  // namespace platform
