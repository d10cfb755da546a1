// Markdown rendering of the fault matrix.
#include "integration/FaultMatrixTable.h"

namespace {

std::string Cell(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A '|' gets a backslash so it stays inside its cell, and a newline becomes a space so
        // each row stays on one line: "a|b\nc" gives "a\|b c".
        if (c == '|') out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

}  // namespace

std::string FormatMatrixTable(const std::vector<_tagMatrixLine>& lines)
{
    std::string table =
        "| row | fault | expected page | page reached | file in Downloads | installed | outside writes | "
        "result |\n"
        "|---|---|---|---|---|---|---|---|\n";
    // One table line per entry, in the given order; an empty vector gives the header and separator
    // alone.
    for (const auto& l : lines) {
        table += "| " + Cell(l.strRow) + " | " + Cell(l.strFault) + " | " + Cell(l.strExpected) + " | " +
                 Cell(l.strReached) + " | " + Cell(l.strFile) + " | " + Cell(l.strInstalled) + " | " +
                 Cell(l.strOutside) + " | " + Cell(l.strResult) + " |\n";
    }
    return table;
}
