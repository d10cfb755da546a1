// Tests of the owner and mode check for files used from beside the
// executable, and of loading a library only when it passes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/DynamicLibrary.h"
#include "platform/FileSystem.h"
#include "platform/TestHelpers.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// Another user: tests that need files of someone else make them with chown,
// which only root can do.
constexpr uid_t kOtherUid = 54321;

struct TrustCase {
    const char* what;
    // Prepares <folder>/file (the folder exists, mode 0755, ours).
    std::function<bool(const std::string& folder)> plant;
    bool bTrusted;
    const char* whyPart;  // a part of the reason; "" when none is expected
    bool bRootOnly;
};

TEST(TrustedFileTest, OwnerAndModeOfTheFileAndItsFolder)
{
    const auto file = [](mode_t mode) {
        return [mode](const std::string& folder) {
            return WriteFileBytes(folder + "/file", "x") && chmod((folder + "/file").c_str(), mode) == 0;
        };
    };
    const auto folderMode = [](mode_t mode) {
        return [mode](const std::string& folder) {
            return WriteFileBytes(folder + "/file", "x") && chmod((folder + "/file").c_str(), 0644) == 0 &&
                   chmod(folder.c_str(), mode) == 0;
        };
    };
    const TrustCase cases[] = {
        {"own file, own folder", file(0644), true, "", false},
        {"own read-only file", file(0400), true, "", false},
        {"file writable by the group", file(0664), false, "mode 0664", false},
        {"file writable by others", file(0646), false, "mode 0646", false},
        {"folder writable by the group", folderMode(0775), false, "its folder", false},
        {"world-writable sticky folder", folderMode(01777), false, "mode 1777", false},
        {"closed folder", folderMode(0700), true, "", false},
        {"link to a good file",
         [](const std::string& folder) {
             return WriteFileBytes(folder + "/real", "x") && symlink("real", (folder + "/file").c_str()) == 0;
         },
         false, "symbolic link", false},
        {"a folder under the name",
         [](const std::string& folder) { return mkdir((folder + "/file").c_str(), 0755) == 0; }, false,
         "not a regular file", false},
        {"a FIFO under the name (not opened, so no hang)",
         [](const std::string& folder) { return mkfifo((folder + "/file").c_str(), 0644) == 0; }, false,
         "not a regular file", false},
        {"nothing under the name", [](const std::string&) { return true; }, false, "", false},
        {"file of another user",
         [](const std::string& folder) {
             return WriteFileBytes(folder + "/file", "x") &&
                    chown((folder + "/file").c_str(), kOtherUid, 0) == 0;
         },
         false, "owned by uid 54321", true},
        {"folder of another user",
         [](const std::string& folder) {
             return WriteFileBytes(folder + "/file", "x") && chown(folder.c_str(), kOtherUid, kOtherUid) == 0;
         },
         false, "its folder", true},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bRootOnly && geteuid() != 0) {
            continue;  // files of another user can only be made by root
        }
        CTempDir dir("tarnwick-trust");
        const std::string folder = dir.File("skin");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        ASSERT_TRUE(c.plant(folder));
        std::string why = "stale";
        EXPECT_EQ(IsTrustedFile(Widen(folder + "/file"), why), c.bTrusted);
        if (c.whyPart[0] == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.whyPart), std::string::npos) << why;
        }
        chmod(folder.c_str(), 0755);
    }
}

// The effect library of the build, copied into folders of different modes:
// loaded only from the closed one; the refused copy is never opened.
TEST(TrustedFileTest, LibraryLoadedOnlyFromAClosedFolder)
{
    const std::string library = ReadFileBytes(EFFECT_LIBRARY_PATH);
    ASSERT_FALSE(library.empty());
    CTempDir dir("tarnwick-trust-lib");
    struct LoadCase {
        const char* folder;
        mode_t mode;
        bool bLoads;
    };
    const LoadCase cases[] = {{"closed", 0755, true}, {"shared", 0777, false}, {"group", 0770, false}};
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = dir.File(c.folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/libUiFeatureEffect.so";
        ASSERT_TRUE(WriteFileBytes(path, library));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);

        CDynamicLibrary loaded;
        EXPECT_EQ(loaded.LoadTrusted(Widen(path)), c.bLoads) << loaded.GetLastError();
        EXPECT_EQ(loaded.IsLoaded(), c.bLoads);
        EXPECT_EQ(loaded.IsRefused(), !c.bLoads);
        EXPECT_EQ(loaded.GetExport("GetAnimation") != nullptr, c.bLoads);
        if (!c.bLoads) {
            EXPECT_NE(loaded.GetLastError().find("writable by group or others"), std::string::npos)
                << loaded.GetLastError();
        }
    }
    // A missing library is no refusal, only a failed load.
    CDynamicLibrary missing;
    EXPECT_FALSE(missing.LoadTrusted(Widen(dir.File("closed/nothing.so"))));
    EXPECT_FALSE(missing.IsRefused());
}

}  // namespace
