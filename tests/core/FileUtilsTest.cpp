// General file helpers: removal, kinds, sizes, times, rename, folder chains
// and the check of names that are to become a path component.
#include "core/FileUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// The helpers under test take wide paths, while CTempDir and the byte helpers give and take UTF-8
// ones.
std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// RemoveFile is true only when it deleted a file: a second call on the now missing file gives
// false, and so does a folder, which stays.
TEST(FileUtilsTest, RemoveFileDeletesFilesOnly)
{
    CTempDir dir;
    const std::string file = dir.File("a.bin");
    ASSERT_TRUE(WriteFileBytes(file, "abc"));
    EXPECT_TRUE(RemoveFile(W(file)));
    EXPECT_FALSE(FileExists(W(file)));
    EXPECT_FALSE(RemoveFile(W(file)));  // missing: nothing deleted, no error
    EXPECT_FALSE(RemoveFile(W(dir.Path())));
    EXPECT_TRUE(FileExists(W(dir.Path())));
}

TEST(FileUtilsTest, RegularFileTimesAndSizes)
{
    CTempDir dir;
    const std::wstring file = W(dir.File("t.bin"));
    ASSERT_TRUE(WriteFileBytes(dir.File("t.bin"), std::string(10, 'x')));
    EXPECT_TRUE(IsRegularFile(file));
    EXPECT_FALSE(IsRegularFile(W(dir.Path())));
    EXPECT_FALSE(IsRegularFile(W(dir.File("missing"))));

    EXPECT_TRUE(SetFileWriteTime(file, 1700000000));
    EXPECT_EQ(GetFileWriteTime(file), 1700000000);
    // A missing file's size is -1 rather than 0, so it differs from an empty file.
    EXPECT_EQ(GetFileSize64(file), 10);
    // A folder refuses a write time, and reads back as 0 like a missing file.
    EXPECT_FALSE(SetFileWriteTime(W(dir.Path()), 1700000000));
    EXPECT_EQ(GetFileWriteTime(W(dir.Path())), 0);
    EXPECT_EQ(GetFileWriteTime(W(dir.File("missing"))), 0);
    EXPECT_EQ(GetFileSize64(W(dir.File("missing"))), -1);
}

TEST(FileUtilsTest, RenameFileReplacesTheTarget)
{
    CTempDir dir;
    const std::string from = dir.File("setup.exe_0");
    const std::string to = dir.File("setup.exe");
    ASSERT_TRUE(WriteFileBytes(from, "new"));
    ASSERT_TRUE(WriteFileBytes(to, "an older and longer file"));
    // The older target is longer, so reading back exactly "new" shows it was replaced whole, with
    // no tail left over.
    EXPECT_TRUE(RenameFile(W(from), W(to)));
    EXPECT_EQ(ReadFileBytes(to), "new");
    EXPECT_FALSE(FileExists(W(from)));
    // Nothing to rename: false, and the file at the target stays.
    EXPECT_FALSE(RenameFile(W(from), W(to)));
    EXPECT_EQ(ReadFileBytes(to), "new");
}

TEST(FileUtilsTest, CreateDirectoriesBuildsTheChain)
{
    CTempDir dir;
    const std::wstring deep = W(dir.Path() + WithSystemSeparators("/Tools/App/Sub"));
    const std::wstring separator(1, kPathSeparator);
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(FileExists(deep));
    EXPECT_TRUE(CreateDirectories(deep + separator));  // exists already, trailing separator
    // A bare separator and an empty path both fail, as does a 300-character component, beyond the
    // 255-unit name limit of common file systems.
    EXPECT_FALSE(CreateDirectories(separator));
    EXPECT_FALSE(CreateDirectories(L""));
    EXPECT_FALSE(CreateDirectories(W(dir.Path()) + separator + std::wstring(300, L'a')));
    // A file where a folder should be makes the creation below it fail.
    ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
    EXPECT_FALSE(CreateDirectories(W(dir.File("plain")) + separator + L"below"));
}

TEST(FileUtilsTest, IsSafeFileNameRefusesPathPieces)
{
    // Empty, dot, dot-dot, either separator and an embedded NUL are refused; "..setup" passes
    // because only a whole name of dots is refused. The NUL case gives its length, 3, so the NUL
    // is kept.
    struct {
        std::wstring name;
        bool safe;
    } cases[] = {
        {L"setup.exe", true},
        {L"..setup", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"a/b", false},
        {L"a\\b", false},
        {std::wstring(L"a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << WideToUtf8(c.name);
    }
}

}  // namespace
