// The effect library's symbol table as its users see it: the three C
// functions and nothing else (no runtime or template code leaking out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "effects/LibraryTables.h"
#include "effects/UiFeatureEffect.h"

using namespace effects_test;

namespace {

TEST(LibraryTablesTest, ExportsExactlyTheThreeFunctions)
{
    _tagLibraryTables tables;
    std::string error;
    ASSERT_TRUE(ReadLibraryTables(EFFECT_LIBRARY_PATH, tables, error)) << error;
    std::vector<std::string> names = tables.exports;
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {UI_EFFECT_GET_ANIMATION, UI_EFFECT_RELEASE_ANIMATION,
                                         UI_EFFECT_SUPPORTED_TYPES};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The reader itself refuses what is not a library of this system, so that
// the check above cannot pass on a file it failed to understand.
TEST(LibraryTablesTest, ReaderRefusesFilesThatAreNoLibrary)
{
    const std::string folder = ::testing::TempDir();
    std::vector<unsigned char> library;
    ASSERT_TRUE(ReadWholeFile(EFFECT_LIBRARY_PATH, library));
    ASSERT_GT(library.size(), 1024u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "this is text, not a library\n"},
        {"ELF magic only", std::string(1, '\x7f') + "ELF"},
        {"DOS stub only", std::string("MZ") + std::string(62, '\0')},
        // The headers are there, the tables they point at are not.
        {"the library cut short", std::string(library.begin(), library.begin() + 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "effects-tables-" + std::to_string(&c - cases) + ".bin";
        {
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        _tagLibraryTables tables;
        std::string error;
        EXPECT_FALSE(ReadLibraryTables(path, tables, error));
        EXPECT_FALSE(error.empty());
        std::remove(path.c_str());
    }
    _tagLibraryTables tables;
    std::string error;
    EXPECT_FALSE(ReadLibraryTables(folder + "effects-tables-missing.bin", tables, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
