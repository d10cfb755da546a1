// Tests of the file-system operations: kinds of paths (file, folder, link,
// dangling link, missing, no UTF-8 form), times, removal, rename, one folder,
// and whether a folder can be had to write in.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/FileSystem.h"
#include "platform/TestHelpers.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

std::wstring W(const std::string& path) { return detail::FromNative(path); }

TEST(FileSystemTest, KindsOfPaths)
{
    CTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("file"), "12345"));
    ASSERT_EQ(symlink(dir.File("file").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), dir.File("folderlink").c_str()), 0);
    struct {
        std::wstring path;
        bool exists;
        bool folder;
        int64_t size;
    } const cases[] = {
        {W(dir.File("file")), true, false, 5},
        {W(dir.File("link")), true, false, 5},  // links are followed
        {W(dir.File("dangling")), false, false, -1},
        {W(dir.Path()), true, true, -1},
        {W(dir.File("folderlink")), true, true, -1},
        {W(dir.File("missing")), false, false, -1},
        {L"", false, false, -1},
        {W(dir.File("file")) + std::wstring(1, L'\0'), false, false, -1},  // a NUL never reaches the OS
        {W(dir.File("x")) + std::wstring(1, static_cast<wchar_t>(0xD800)), false, false,
         -1},  // no UTF-8 form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(detail::ToNative(c.path));
        EXPECT_EQ(PathExists(c.path), c.exists);
        EXPECT_EQ(IsFolder(c.path), c.folder);
        EXPECT_EQ(GetRegularFileSize(c.path), c.size);
    }
}

TEST(FileSystemTest, TimesRemovalRenameAndFolders)
{
    CTempDir dir;
    const std::wstring file = W(dir.File("t.bin"));
    ASSERT_TRUE(WriteFileBytes(dir.File("t.bin"), "x"));
    ASSERT_TRUE(SetModificationTime(file, 1700000000));
    int64_t time = 0;
    ASSERT_TRUE(GetModificationTime(file, time));
    EXPECT_EQ(time, 1700000000);
    EXPECT_FALSE(GetModificationTime(W(dir.File("missing")), time));
    EXPECT_FALSE(SetModificationTime(W(dir.File("missing")), 1));

    const std::wstring moved = W(dir.File("moved.bin"));
    ASSERT_TRUE(WriteFileBytes(dir.File("moved.bin"), "old"));
    EXPECT_TRUE(RenamePath(file, moved));  // replaces the old file
    EXPECT_FALSE(PathExists(file));
    EXPECT_EQ(ReadFileBytes(dir.File("moved.bin")), "x");
    EXPECT_FALSE(RenamePath(file, moved));

    const std::wstring folder = W(dir.File("sub"));
    EXPECT_TRUE(MakeFolder(folder));
    EXPECT_FALSE(MakeFolder(folder));  // already there
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_FALSE(RemoveNonFolder(folder));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(RemoveNonFolder(moved));
    EXPECT_FALSE(RemoveNonFolder(moved));
}

// A part file being written must still be the file under its name: deleted
// or replaced, the bytes written to it would be lost.
TEST(FileSystemTest, OpenFileIsKnownDeletedOrReplaced)
{
    CTempDir dir;
    const std::wstring path = W(dir.File("part_0"));
    std::FILE* file = std::fopen(dir.File("part_0").c_str(), "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(IsOpenFileAtPath(file, path));
    EXPECT_FALSE(IsOpenFileAtPath(file, W(dir.File("other"))));
    ASSERT_TRUE(WriteFileBytes(dir.File("replacement"), "r"));
    ASSERT_TRUE(RenamePath(W(dir.File("replacement")), path));  // another file under the name
    EXPECT_FALSE(IsOpenFileAtPath(file, path));
    ASSERT_TRUE(RemoveNonFolder(path));
    EXPECT_FALSE(IsOpenFileAtPath(file, path));
    std::fclose(file);

    file = std::fopen(dir.File("kept").c_str(), "ab");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(RemoveNonFolder(W(dir.File("kept"))));  // deleted, nothing in its place
    EXPECT_FALSE(IsOpenFileAtPath(file, W(dir.File("kept"))));
    std::fclose(file);
    EXPECT_FALSE(IsOpenFileAtPath(nullptr, path));
}

TEST(FileSystemTest, FolderToWriteInCheckedWithoutChangesAndMade)
{
    CTempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("file"), "x"));
    ASSERT_EQ(symlink(dir.File("file").c_str(), dir.File("filelink").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), dir.File("folderlink").c_str()), 0);
    const std::error_code ok;
    const std::error_code notFolder = std::make_error_code(std::errc::not_a_directory);
    struct {
        std::wstring folder;
        std::error_code expected;
        bool made;  // exists once CreateWritableFolder succeeded
        const char* why;
    } const cases[] = {
        {W(dir.Path()), ok, true, "an existing folder"},
        {W(dir.Path()) + L"///", ok, true, "trailing separators"},
        {W(dir.File("a/b/c d")), ok, true, "missing parents"},
        {W(dir.File("folderlink/new")), ok, true, "through a link to a folder"},
        {L"/", ok, true, "the root"},
        {W(dir.File("file")), notFolder, false, "a file"},
        {W(dir.File("file/sub")), notFolder, false, "a file on the path"},
        {W(dir.File("filelink/sub")), notFolder, false, "a link to a file on the path"},
        {W(dir.File(std::string(NAME_MAX + 1, 'n'))), std::make_error_code(std::errc::filename_too_long),
         false, "a name over NAME_MAX"},
        {L"relative/folder", std::make_error_code(std::errc::invalid_argument), false, "a relative path"},
        {L"", std::make_error_code(std::errc::invalid_argument), false, "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const bool existed = IsFolder(c.folder);
        EXPECT_EQ(CheckFolderWritable(c.folder), c.expected) << CheckFolderWritable(c.folder).message();
        EXPECT_EQ(IsFolder(c.folder), existed) << "the check changed the disk";
        EXPECT_EQ(CreateWritableFolder(c.folder), c.expected) << CreateWritableFolder(c.folder).message();
        EXPECT_EQ(IsFolder(c.folder), c.made);
    }
}

TEST(FileSystemTest, FolderOfNoRightsIsRefusedUnlessRoot)
{
    CTempDir dir;
    const std::string locked = dir.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // Root's rights pass over the mode; everyone else is refused.
    const std::error_code expected =
        geteuid() == 0 ? std::error_code() : std::make_error_code(std::errc::permission_denied);
    EXPECT_EQ(CheckFolderWritable(W(locked)), expected);
    EXPECT_EQ(CheckFolderWritable(W(locked + "/missing/deeper")), expected);
    EXPECT_EQ(CreateWritableFolder(W(locked + "/made")), expected);
    EXPECT_EQ(IsFolder(W(locked + "/made")), geteuid() == 0);
    // /proc refuses new folders to anyone, root included.
    EXPECT_TRUE(CreateWritableFolder(L"/proc/tarnwick-no-such-folder"));
    EXPECT_FALSE(IsFolder(L"/proc/tarnwick-no-such-folder"));
    chmod(locked.c_str(), 0755);
}

}  // namespace
