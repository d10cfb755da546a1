// Tests of the file-system operations on Linux: kinds of paths (file, folder,
// link, dangling link, missing, no UTF-8 form), the open file still at its
// name, and whether a folder can be had to write in (modes, root, /proc).
#include <gtest/gtest.h>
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
