// Tests of the file-system operations: kinds of paths (file, folder, link,
// dangling link, missing, no UTF-8 form), times, removal, rename, one folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/TestHelpers.h"
#include "platform/posix/TextCodec.h"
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

}  // namespace
