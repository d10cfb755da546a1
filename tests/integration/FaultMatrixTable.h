// The fault matrix as a markdown table: one line per row run, printed at the
// end of the suite and written to $TARNWICK_FAULT_MATRIX_OUT when set.
#pragma once

#include <string>
#include <vector>

struct _tagMatrixLine {
    std::string strRow;
    std::string strFault;
    std::string strExpected;  // the expected page, and why the code gives it
    std::string strReached;
    std::string strFile;  // what the Downloads folder held
    std::string strInstalled;
    std::string strOutside;  // writes outside the allowed folders
    std::string strResult;
};

// Header, separator and one line per entry; '|' inside a cell is escaped.
std::string FormatMatrixTable(const std::vector<_tagMatrixLine>& lines);
