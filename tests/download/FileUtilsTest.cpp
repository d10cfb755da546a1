// File utilities: removal, times, the "same file" test, folder creation and
// the check of file names taken from links.
#include "download/FileUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// Converts the UTF-8 test paths to wide strings, because every function under test takes
// std::wstring.
std::wstring W(const std::string& s) { return Utf8ToWide(s); }

// RemoveFile reports true only when it actually deleted a regular file, so a second call on the
// same path and a call aimed at a folder both give false.
TEST(FileUtilsTest, RemoveFileDeletesFilesOnly)
{
    CTempDir dir;
    const std::string file = dir.File("a.bin");
    ASSERT_TRUE(WriteFileBytes(file, "abc"));
    EXPECT_TRUE(RemoveFile(W(file)));
    EXPECT_FALSE(FileExists(W(file)));
    EXPECT_FALSE(RemoveFile(W(file)));  // missing: nothing deleted, no error
    // A folder is refused even though it exists; the next check confirms the folder is still on
    // disk.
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

    // The time is in whole seconds since the Unix epoch, and it must read back unchanged.
    EXPECT_TRUE(SetFileWriteTime(file, 1700000000));
    EXPECT_EQ(GetFileWriteTime(file), 1700000000);
    EXPECT_EQ(GetFileSize64(file), 10);
    EXPECT_FALSE(SetFileWriteTime(W(dir.Path()), 1700000000));
    // A folder or a missing path reads as time 0, while a missing size reads as -1, so an empty
    // file's size of 0 stays distinct.
    EXPECT_EQ(GetFileWriteTime(W(dir.Path())), 0);
    EXPECT_EQ(GetFileWriteTime(W(dir.File("missing"))), 0);
    EXPECT_EQ(GetFileSize64(W(dir.File("missing"))), -1);
}

// IsSameFile demands that the size and the write time both match exactly; a single second of
// difference is enough to fail.
TEST(FileUtilsTest, IsSameFileNeedsSizeAndTime)
{
    CTempDir dir;
    const std::wstring file = W(dir.File("setup.exe"));
    ASSERT_TRUE(WriteFileBytes(dir.File("setup.exe"), std::string(1000, 'x')));
    ASSERT_TRUE(SetFileWriteTime(file, 1700000000));
    struct {
        std::wstring path;
        uint32_t size;
        int64_t time;
        bool same;
    } cases[] = {
        {file, 1000, 1700000000, true},
        {file, 1000, 1700000001, false},  // one second apart
        {file, 999, 1700000000, false},
        {W(dir.Path()), 0, 0, false},     // a folder
        {W(dir.File("missing")), 0, 0, false},
    };
    for (const auto& c : cases) {
        // The path, size and time are streamed so that a failure names its row.
        EXPECT_EQ(IsSameFile(c.path, c.size, c.time), c.same) << WideToUtf8(c.path) << " " << c.size << " " << c.time;
    }
}

// One call makes every missing folder of the chain, here Tools, App and Sub.
TEST(FileUtilsTest, CreateDirectoriesBuildsTheChain)
{
    CTempDir dir;
    const std::wstring deep = W(dir.Path() + "/Tools/App/Sub");
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(FileExists(deep));
    EXPECT_TRUE(CreateDirectories(deep + L"/"));  // exists already, trailing separator
    // Neither the root alone nor an empty path counts as a created chain.
    EXPECT_FALSE(CreateDirectories(L"/"));
    EXPECT_FALSE(CreateDirectories(L""));
    // A single component of 300 characters makes creation fail.
    EXPECT_FALSE(CreateDirectories(W(dir.Path()) + L"/" + std::wstring(300, L'a')));
    // A file where a folder should be makes the creation below it fail.
    ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
    EXPECT_FALSE(CreateDirectories(W(dir.File("plain") + "/below")));
}

// Only a single plain name component passes: leading dots are allowed, but empty, "." and "..",
// either separator, or an embedded NUL are refused.
TEST(FileUtilsTest, IsSafeFileNameRefusesPathPieces)
{
    // The NUL row needs the three-argument wstring constructor, since a plain literal would end at
    // the NUL.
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
