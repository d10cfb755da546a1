// Reading a library file into memory and handing it to this system's reader.
#include "effects/LibraryTables.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace effects_test {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    // u8path reads the path as UTF-8 on every system.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit and failbit as expected; only badbit marks a failed read.
    return !in.bad();
}

bool ReadLibraryTables(const std::string& path, _tagLibraryTables& tables, std::string& error)
{
    // Tables are emptied on entry and again on a parse failure, so a false return never leaves
    // partial lists.
    tables = {};
    std::vector<unsigned char> file;
    if (!ReadWholeFile(path, file)) {
        error = "cannot read " + path;
        return false;
    }
    std::string reason;
    if (!ParseLibraryTables(file, tables, reason)) {
        tables = {};
        error = path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace effects_test
