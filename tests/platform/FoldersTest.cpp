// Tests of the well-known folders, of the programs folder, of folder-chain
// creation and of the run's private folder.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "platform/TestHelpers.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// stat follows links, so a link to a folder counts as a folder here, and a missing path gives
// false.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FoldersTest, ProfileFromHomeOrPasswd)
{
    {
        // The trailing '/' of HOME is dropped from the result.
        CScopedEnv home("HOME", "/home/tester/");
        EXPECT_EQ(GetProfileFolder(), L"/home/tester");
    }
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // When HOME is unset (null) or empty, the home of this user's passwd entry is expected
    // instead.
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
    // TMPDIR is taken only when it is an absolute path to an existing folder; the result always
    // ends in '/', and every other value falls back to "/tmp/".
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

TEST(FoldersTest, DownloadsFolderIsMadeUnderTheProfile)
{
    CTempDir dir("tarnwick-folders");
    {
        CScopedEnv home("HOME", dir.Path().c_str());
        EXPECT_EQ(GetDownloadsFolder(), Widen(dir.Path() + "/Downloads/"));
        EXPECT_TRUE(IsFolder(dir.Path() + "/Downloads"));
    }
    // A file where the folder should be: no Downloads folder to be had.
    ASSERT_TRUE(WriteFileBytes(dir.File("home"), "x"));
    // HOME now names a file, so no Downloads folder can be made below it and an empty string is
    // expected.
    CScopedEnv home("HOME", dir.File("home").c_str());
    EXPECT_EQ(GetDownloadsFolder(), L"");
}

// ProgramsFolderFor takes uid, XDG_DATA_HOME and profile as arguments, so every case runs without
// touching the real environment.
TEST(FoldersTest, ProgramsFolderFollowsWhoRunsTheInstaller)
{
    struct Case {
        unsigned long uid;
        const char* xdgDataHome;
        std::wstring profile;
        std::wstring expected;
        const char* why;
    };
    // Uid 0 always gets "/opt"; anyone else gets XDG_DATA_HOME only when it is absolute, with
    // trailing slashes trimmed, else profile plus "/.local/share", and nothing when the profile is
    // empty.
    const Case cases[] = {
        {0, nullptr, L"/root", L"/opt", "root"},
        {0, "/root/data", L"/root", L"/opt", "root, whatever its data home"},
        {1000, nullptr, L"/home/u", L"/home/u/.local/share", "a user, no XDG_DATA_HOME"},
        {1000, "", L"/home/u", L"/home/u/.local/share", "a user, XDG_DATA_HOME empty"},
        {1000, "data", L"/home/u", L"/home/u/.local/share", "a user, XDG_DATA_HOME relative"},
        {1000, "~/data", L"/home/u", L"/home/u/.local/share", "a user, XDG_DATA_HOME unexpanded"},
        {1000, "/srv/u/data", L"/home/u", L"/srv/u/data", "a user, XDG_DATA_HOME absolute"},
        {1000, "/srv/u/data//", L"/home/u", L"/srv/u/data", "a user, XDG_DATA_HOME with trailing '/'"},
        {1000, "/srv/d\xc3\xa9j\xc3\xa0", L"/home/u", L"/srv/d\u00e9j\u00e0", "a user, UTF-8 data home"},
        {1000, nullptr, L"/", L"/.local/share", "a user whose home is the root"},
        {1000, nullptr, L"", L"", "a user without a home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ProgramsFolderFor(c.uid, c.xdgDataHome, c.profile), c.expected);
    }
}

TEST(FoldersTest, ProgramsFolderOfThisProcess)
{
    CScopedEnv home("HOME", "/home/tester");
    for (const char* value : {static_cast<const char*>(nullptr), "relative", "/data/tester"}) {
        SCOPED_TRACE(value != nullptr ? value : "(unset)");
        CScopedEnv data("XDG_DATA_HOME", value);
        // The expected value depends on geteuid, because the suite may be run as root.
        const std::wstring expected = geteuid() == 0                        ? L"/opt"
                                      : value != nullptr && value[0] == '/' ? L"/data/tester"
                                                                            : L"/home/tester/.local/share";
        EXPECT_EQ(GetProgramsFolder(), expected);
    }
}

TEST(FoldersTest, ExecutablePathIsThisTest)
{
    const std::wstring path = GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), L'/');
    EXPECT_EQ(path.substr(path.rfind(L'/') + 1), L"platform_tests");
    // The executable folder is the path up to and including the last '/', so it keeps its trailing
    // slash.
    EXPECT_EQ(GetExecutableFolder(), path.substr(0, path.rfind(L'/') + 1));
}

TEST(FoldersTest, CreateFolderChainMakesMissingParents)
{
    CTempDir dir("tarnwick-folders");
    const std::string deep = dir.File("a/b/c d/\xc3\xa9");
    // The chain has several missing levels, a space and a non-ASCII last name given in wide form.
    EXPECT_TRUE(CreateFolderChain(Widen(dir.File("a/b/c d/")) + L"\u00e9"));
    EXPECT_TRUE(IsFolder(deep));
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    // Permission bits must be no broader than 0755; a umask may make them narrower still.
    EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);
    // Existing folders, trailing slashes and doubled slashes are fine.
    EXPECT_TRUE(CreateFolderChain(Widen(dir.Path())));
    EXPECT_TRUE(CreateFolderChain(Widen(dir.File("x//y/"))));
    EXPECT_TRUE(IsFolder(dir.File("x/y")));

    // A file in the way, or nothing at all, fails.
    WriteFileBytes(dir.File("file"), "x");
    EXPECT_FALSE(CreateFolderChain(Widen(dir.File("file"))));
    // Both a file at the target and a file standing in for a parent have to fail.
    EXPECT_FALSE(CreateFolderChain(Widen(dir.File("file/sub"))));
    EXPECT_FALSE(CreateFolderChain(L""));
}

std::string Narrow(const std::wstring& text) { return platform::detail::ToNative(text); }

// A folder of this user with mode 0700 exactly.
void ExpectPrivateFolder(const std::string& path)
{
    struct stat st;
    // lstat, not stat, so a link to a folder fails the S_ISDIR check.
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 07777 also catches setuid, setgid and sticky bits, which must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// The runtime folder is used only when it is an absolute, existing folder of this user that others
// cannot write; every other value falls back to TMPDIR.
TEST(FoldersTest, RunFolderIsPrivateAndUnderTheRuntimeFolderOnlyWhenThatIsUsable)
{
    CTempDir dir("tarnwick-run");
    const std::string temp = dir.File("tmp");
    const std::string runtime = dir.File("runtime");
    const std::string open = dir.File("open");
    const std::string foreign = dir.File("foreign");
    ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // The mode is widened with chmod after mkdir, since the umask could strip bits from mkdir's
    // own mode.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_TRUE(WriteFileBytes(dir.File("file"), "x"));
    struct Case {
        const char* name;
        std::string value;  // "(unset)": no variable
        std::string parent;
    };
    std::vector<Case> cases = {
        {"usable runtime folder", runtime, runtime + "/"},
        {"usable, with a slash", runtime + "/", runtime + "/"},
        {"unset", "(unset)", temp + "/"},
        {"empty", "", temp + "/"},
        {"relative", "runtime", temp + "/"},
        {"missing", dir.File("missing"), temp + "/"},
        {"writable by others", open, temp + "/"},
        {"a file", dir.File("file"), temp + "/"},
    };
    // Only root can hand a folder to another user.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        // The folder gets a different owner, so it exists and is private, yet is not this user's.
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's folder", foreign, temp + "/"});
    }
    CScopedEnv tmp("TMPDIR", temp.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedEnv xdg("XDG_RUNTIME_DIR", c.value == "(unset)" ? nullptr : c.value.c_str());
        // GetRunFolder keeps one folder for the whole run, so it is removed first; otherwise every
        // case would reuse the folder of the first.
        RemoveRunFolder();
        const std::string folder = Narrow(GetRunFolder());
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/');
        EXPECT_EQ(folder.compare(0, c.parent.size(), c.parent), 0) << folder;
        // No '/' between the parent and the final slash means the run folder sits exactly one
        // level below.
        EXPECT_EQ(folder.find('/', c.parent.size()), folder.size() - 1) << folder;  // directly below
        ExpectPrivateFolder(folder);
        EXPECT_EQ(Narrow(GetRunFolder()), folder);  // the same folder for the whole run
    }
    RemoveRunFolder();
}

TEST(FoldersTest, RunFolderRemovalFollowsNoLinkAndANewFolderIsMadeWhenNeeded)
{
    CTempDir dir("tarnwick-run");
    CScopedEnv tmp("TMPDIR", dir.Path().c_str());
    CScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    RemoveRunFolder();
    const std::string first = Narrow(GetRunFolder());
    ASSERT_FALSE(first.empty());
    // Things outside the folder that links inside it point at.
    ASSERT_TRUE(WriteFileBytes(dir.File("outside.txt"), "keep"));
    ASSERT_EQ(mkdir(dir.File("outside").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileBytes(dir.File("outside/inner.txt"), "keep too"));
    // Links inside the run folder point outside it; removal must delete the links themselves and
    // leave their targets alone.
    ASSERT_EQ(symlink(dir.File("outside.txt").c_str(), (first + "progress.txt1").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("outside").c_str(), (first + "linked-folder").c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(first + "progress.txt", "50"));
    ASSERT_EQ(mkdir((first + "sub").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileBytes(first + "sub/file", "x"));

    RemoveRunFolder();
    EXPECT_FALSE(IsFolder(first));
    EXPECT_EQ(ReadFileBytes(dir.File("outside.txt")), "keep");
    EXPECT_EQ(ReadFileBytes(dir.File("outside/inner.txt")), "keep too");

    // Afterwards, and when the folder went away or became open to others,
    // the next call makes a new private folder.
    const std::string second = Narrow(GetRunFolder());
    ExpectPrivateFolder(second);
    ASSERT_EQ(rmdir(second.c_str()), 0);
    // After the folder was removed from outside, the next call notices and makes a new private
    // one.
    const std::string third = Narrow(GetRunFolder());
    ExpectPrivateFolder(third);
    ASSERT_EQ(chmod(third.c_str(), 0755), 0);
    // Once opened to 0755 the folder no longer counts as private, so a different folder is made.
    const std::string fourth = Narrow(GetRunFolder());
    EXPECT_NE(fourth, third);
    ExpectPrivateFolder(fourth);
    RemoveRunFolder();
    EXPECT_FALSE(IsFolder(fourth));
}

TEST(FoldersTest, RunFolderIsOneFolderForAllThreads)
{
    CTempDir dir("tarnwick-run");
    CScopedEnv tmp("TMPDIR", dir.Path().c_str());
    CScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    RemoveRunFolder();
    std::vector<std::wstring> seen(4);
    std::vector<std::thread> threads;
    // Four threads race on the first call; each writes only its own slot, so no lock is needed
    // around seen.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = GetRunFolder(); });
    for (auto& t : threads) t.join();
    // One distinct value means every thread got the same folder.
    EXPECT_EQ(std::set<std::wstring>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE(seen[0].empty());
    RemoveRunFolder();
}

}  // namespace
