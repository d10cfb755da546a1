// UiFeatureEffect.dll links its C and C++ runtimes in: it needs only DLLs of
// the system, so that it loads beside the installer with nothing shipped
// next to it.
#include <gtest/gtest.h>

#include <string>

#include "effects/LibraryTables.h"
#include "platform/SystemHeaders.h"

using namespace effects_test;

namespace {

std::wstring SystemFolder()
{
    wchar_t buffer[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) + L"\\" : std::wstring();
}

TEST(LibraryImportsTest, EveryImportedDllIsInSystem32)
{
    _tagLibraryTables tables;
    std::string error;
    ASSERT_TRUE(ReadLibraryTables(EFFECT_LIBRARY_PATH, tables, error)) << error;
    // Allocation and the clock come from the system at least.
    ASSERT_FALSE(tables.imports.empty());
    const std::wstring system = SystemFolder();
    ASSERT_FALSE(system.empty());
    for (const std::string& name : tables.imports) {
        SCOPED_TRACE(name);
        // Imported names are ASCII: widened byte by byte.
        const std::wstring path = system + std::wstring(name.begin(), name.end());
        EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
        for (const char* runtime : {"libstdc++", "libgcc", "libwinpthread"}) {
            EXPECT_EQ(name.find(runtime), std::string::npos);
        }
    }
}

}  // namespace
