// What the built effect library shows the system's loader, read from the
// file itself (ELF on Linux, PE on Windows; one reader per system): the
// symbols it exports and the libraries it needs at load time.
#pragma once

#include <string>
#include <vector>

namespace effects_test {

struct _tagLibraryTables {
    // Every symbol a user of the file can look up. An export without a
    // name (by ordinal only) is listed as "#<ordinal>".
    std::vector<std::string> exports;
    // The libraries the loader must find before the file loads.
    std::vector<std::string> imports;
};

// Reads the tables of the library file at path (UTF-8). False, with the
// reason in error, for a file that is missing, of the wrong kind or malformed.
bool ReadLibraryTables(const std::string& path, _tagLibraryTables& tables, std::string& error);

// The whole file at path (UTF-8); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// The tables of a library file's bytes: the one part each system has its
// own reader of (posix/, win32/). False, with the reason, for bytes that are
// not a library of this system or are malformed.
bool ParseLibraryTables(const std::vector<unsigned char>& file, _tagLibraryTables& tables,
                        std::string& reason);

}  // namespace effects_test
