// Tests of the file-system operations that hold on every system: times,
// removal, rename, making one folder, and whether a folder can be had to
// write in (with each system's own cases of FileSystemCases.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FileSystemCases.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using namespace platform;
using namespace platform_test;

namespace {

std::wstring W(const std::string& path) { return detail::FromNative(path); }

TEST(FileSystemTest, TimesRemovalRenameAndFolders)
{
    CTempDir dir;
    const std::wstring file = W(dir.File("t.bin"));
    ASSERT_TRUE(WriteFileBytes(dir.File("t.bin"), "x"));
    // Now, the epoch, past 2038 and before the epoch.
    for (const int64_t time : {int64_t(1700000000), int64_t(0), int64_t(4102444800), int64_t(-86400)}) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(SetModificationTime(file, time));
        int64_t read = 1;
        ASSERT_TRUE(GetModificationTime(file, read));
        EXPECT_EQ(read, time);
    }
    int64_t time = 0;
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

TEST(FileSystemTest, FolderToWriteInCheckedWithoutChangesAndMade)
{
    CTempDir dir;
    const std::vector<_tagFolderCase> cases = WritableFolderCases(dir.Path());
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const bool existed = IsFolder(c.folder);
        EXPECT_EQ(CheckFolderWritable(c.folder), c.expected) << CheckFolderWritable(c.folder).message();
        EXPECT_EQ(IsFolder(c.folder), existed) << "the check changed the disk";
        EXPECT_EQ(CreateWritableFolder(c.folder), c.expected) << CreateWritableFolder(c.folder).message();
        EXPECT_EQ(IsFolder(c.folder), c.made);
    }
    // A probe of the check leaves nothing behind.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path()), error)) {
        EXPECT_EQ(entry.path().filename().u8string().find("probe"), std::string::npos);
    }
    EXPECT_FALSE(error) << error.message();
}

}  // namespace
