// Tests of the well-known folders and of folder-chain creation.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/TestHelpers.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FoldersTest, ProfileFromHomeOrPasswd)
{
    {
        CScopedEnv home("HOME", "/home/tester/");
        EXPECT_EQ(GetProfileFolder(), L"/home/tester");
    }
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        CScopedEnv home("HOME", value);
        EXPECT_EQ(GetProfileFolder(), Widen(entry->pw_dir));
    }
}

TEST(FoldersTest, TempFolderEndsInSlashAndFallsBackToTmp)
{
    CTempDir dir("tarnwick-folders");
    const std::string withSlash = dir.Path() + "/";
    struct Case {
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        {dir.Path().c_str(), withSlash}, {withSlash.c_str(), withSlash}, {nullptr, "/tmp/"}, {"", "/tmp/"},
        {"relative/tmp", "/tmp/"},       {"/no/such/folder", "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        CScopedEnv tmp("TMPDIR", c.value);
        EXPECT_EQ(GetSystemTempFolder(), Widen(c.expected));
    }
}

TEST(FoldersTest, ExecutablePathIsThisTest)
{
    const std::wstring path = GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), L'/');
    EXPECT_EQ(path.substr(path.rfind(L'/') + 1), L"platform_tests");
    EXPECT_EQ(GetExecutableFolder(), path.substr(0, path.rfind(L'/') + 1));
}

TEST(FoldersTest, CreateFolderChainMakesMissingParents)
{
    CTempDir dir("tarnwick-folders");
    const std::string deep = dir.File("a/b/c d/\xc3\xa9");
    EXPECT_TRUE(CreateFolderChain(Widen(dir.File("a/b/c d/")) + L"\u00e9"));
    EXPECT_TRUE(IsFolder(deep));
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);
    // Existing folders, trailing slashes and doubled slashes are fine.
    EXPECT_TRUE(CreateFolderChain(Widen(dir.Path())));
    EXPECT_TRUE(CreateFolderChain(Widen(dir.File("x//y/"))));
    EXPECT_TRUE(IsFolder(dir.File("x/y")));

    // A file in the way, or nothing at all, fails.
    WriteFileBytes(dir.File("file"), "x");
    EXPECT_FALSE(CreateFolderChain(Widen(dir.File("file"))));
    EXPECT_FALSE(CreateFolderChain(Widen(dir.File("file/sub"))));
    EXPECT_FALSE(CreateFolderChain(L""));
}

}  // namespace
