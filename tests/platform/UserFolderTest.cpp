// Tests of this user's own folder (lock and crash dump): where it is made,
// what is refused under its name, and the fallback under the profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/Folders.h"
#include "platform/TestHelpers.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// Keeps only the low byte of each wide character, so it undoes Widen only for single-byte paths.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Uses lstat, so a symbolic link at the name fails the directory check instead of being followed.
// The folder must belong to this effective user with mode exactly 0700, not merely at most 0700.
void ExpectOwnClosedFolder(const std::string& folder)
{
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// One case: a label, what to plant at the user's name in temp, where the folder must end up, and
// whether only root can plant it.
struct UserFolderCase {
    const char* what;
    // Prepares <temp>/tarnwick-<uid> before the call.
    std::function<bool(const std::string& name, const std::string& temp)> plant;
    bool bInTemp;  // else under <profile>/.cache
    bool bRootOnly;
};

// Each case plants something at <temp>/tarnwick-<uid>. The folder stays in temp only when nothing
// is there or it is already our own folder; a link, a file or another user's folder sends it to
// <profile>/.cache.
TEST(UserFolderTest, OwnFolderInTempElseUnderTheProfile)
{
    const std::string uid = std::to_string(geteuid());
    const UserFolderCase cases[] = {
        {"missing: made", [](const std::string&, const std::string&) { return true; }, true, false},
        {"ours but open: narrowed",
         [](const std::string& name, const std::string&) { return mkdir(name.c_str(), 0777) == 0; }, true,
         false},
        {"a link to a folder of ours",
         [](const std::string& name, const std::string& temp) {
             // The link's target is ours and already 0700, so only the link itself can make the
             // name refused.
             return mkdir((temp + "/elsewhere").c_str(), 0700) == 0 &&
                    symlink((temp + "/elsewhere").c_str(), name.c_str()) == 0;
         },
         false, false},
        {"a file", [](const std::string& name, const std::string&) { return WriteFileBytes(name, "x"); },
         false, false},
        {"another user's folder",
         [](const std::string& name, const std::string&) {
             // Giving a folder to another uid with chown needs root, hence bRootOnly for this
             // case.
             return mkdir(name.c_str(), 0700) == 0 && chown(name.c_str(), 54321, 54321) == 0;
         },
         false, true},
    };
    for (const UserFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bRootOnly && geteuid() != 0) {
            continue;
        }
        CTempDir dir("tarnwick-userfolder");
        const std::string temp = dir.File("tmp");
        const std::string profile = dir.File("home");
        // Mode 01777 gives this temp folder the shared, sticky mode of a system-wide temp folder.
        ASSERT_EQ(mkdir(temp.c_str(), 01777), 0);
        ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
        const std::string name = temp + "/tarnwick-" + uid;
        ASSERT_TRUE(c.plant(name, temp));

        // Both expectations end in a slash. For example, uid 1000 with a refused temp entry
        // expects <home>/.cache/tarnwick-1000/.
        const std::string expected = c.bInTemp ? name + "/" : profile + "/.cache/tarnwick-" + uid + "/";
        const std::string folder = Narrow(UserFolderFor(Widen(temp + "/"), Widen(profile)));
        EXPECT_EQ(folder, expected);
        // Even the open case, planted with mkdir 0777, must come back with mode 0700.
        ExpectOwnClosedFolder(expected);
        // Every later call, from any copy, finds the same folder.
        EXPECT_EQ(Narrow(UserFolderFor(Widen(temp + "/"), Widen(profile))), folder);
        // The refused link must not have been followed: its target keeps mode 0700.
        if (std::string(c.what) == "a link to a folder of ours") {
            struct stat st;
            ASSERT_EQ(stat((temp + "/elsewhere").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

TEST(UserFolderTest, NothingWithoutTempAndProfile)
{
    CTempDir dir("tarnwick-userfolder");
    // An empty temp folder with an empty or relative profile gives an empty result, never a
    // relative folder.
    EXPECT_EQ(UserFolderFor(L"", L""), L"");
    EXPECT_EQ(UserFolderFor(L"", L"relative/home"), L"");
    // A temp folder that cannot hold it, and no profile.
    ASSERT_TRUE(WriteFileBytes(dir.File("file"), "x"));
    // A regular file given as the temp folder cannot hold a subfolder, and with no profile there
    // is no fallback.
    EXPECT_EQ(UserFolderFor(Widen(dir.File("file") + "/"), L""), L"");
}

TEST(UserFolderTest, GetUserFolderIgnoresTheRuntimeFolder)
{
    CTempDir dir("tarnwick-userfolder");
    ASSERT_EQ(mkdir(dir.File("run").c_str(), 0700), 0);
    // TMPDIR points at the test folder, so the expected folder sits directly under it.
    CScopedEnv tmp("TMPDIR", dir.Path().c_str());
    const std::string expected = dir.File("tarnwick-" + std::to_string(geteuid())) + "/";
    // XDG_RUNTIME_DIR is first unset (nullptr), then set to a private folder. Both times the
    // result must be the TMPDIR-based folder.
    for (const char* runtime : {static_cast<const char*>(nullptr), dir.File("run").c_str()}) {
        CScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(Narrow(GetUserFolder()), expected);
    }
}

}  // namespace
