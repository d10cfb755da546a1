// The folder-chain walk with Windows paths: '/' separates names there as
// well as '\', so a path written either way (or both) makes every folder.
#include <gtest/gtest.h>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"

namespace {

TEST(FileUtilsWin32Test, CreateDirectoriesTakesBothSeparators)
{
    CTempDir dir;
    const std::wstring base = Utf8ToWide(dir.Path());
    for (const wchar_t* tail : {L"\\Slash/App/Sub", L"/Mixed\\App/Sub\\", L"/Forward/App/Sub/"}) {
        const std::wstring path = base + tail;
        EXPECT_TRUE(CreateDirectories(path)) << WideToUtf8(path);
        EXPECT_TRUE(FileExists(path)) << WideToUtf8(path);
    }
    EXPECT_TRUE(FileExists(base + L"\\Mixed\\App"));
    EXPECT_FALSE(CreateDirectories(L"/"));
    EXPECT_FALSE(CreateDirectories(L"\\/"));
}

}  // namespace
