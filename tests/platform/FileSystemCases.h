// Per-system cases of the shared file-system tests: the folders each system
// has to offer (links on Linux, long paths and drive-relative ones on
// Windows), built from posix/ or win32/.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace platform_test {

struct _tagFolderCase {
    std::wstring folder;
    std::error_code expected;  // of both CheckFolderWritable and CreateWritableFolder
    bool made;                 // exists once CreateWritableFolder succeeded
    const char* why;
};

// Folders to write in, below the empty folder `dir` (UTF-8), with what this
// system makes there first (a file "file", links to it); empty when that
// could not be made.
std::vector<_tagFolderCase> WritableFolderCases(const std::string& dir);

}  // namespace platform_test
