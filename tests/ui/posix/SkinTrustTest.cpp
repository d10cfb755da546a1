// The effect library and the layouts are used only when no one but this user
// or root could have planted or changed them: a planted library is never
// loaded (slides change without transitions), a planted layout builds no
// window; each refusal says so in one line on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/UiEffectManager.h"
#include "ui/toolkit/DialogBuilder.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

// One permission case: the mode given to the temporary folder, and whether a file placed in that
// folder is still expected to be used.
struct FolderCase {
    const char* what;
    mode_t folderMode;
    bool bUsed;
};

// Only the folder's group and other write bits differ between the cases. 0755 has neither and is
// used, 0770 adds group write, and 0777 adds both.
const FolderCase kFolderCases[] = {
    {"closed folder", 0755, true},
    {"folder writable by the group", 0770, false},
    {"folder writable by all", 0777, false},
};

TEST(SkinTrustTest, EffectLibraryNotLoadedFromAFolderOthersMayWriteTo)
{
    // The real effect library is copied into each folder, so that a used case really loads. An
    // empty read would make every case fail for an unrelated reason, so the test stops there.
    const std::string library = ReadFileBytes(TARNWICK_TEST_EFFECT_LIBRARY);
    ASSERT_FALSE(library.empty());
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        // The file name comes from the manager itself, so the manager looks for exactly this copy.
        const std::string path =
            WideToUtf8(Utf8ToWide(dir.File("")) + IUiEffectManagerImpl::LibraryFileName());
        ASSERT_TRUE(WriteFileBytes(path, library));
        // The library file itself always stays 0755, so the folder mode set next is the only thing
        // that decides.
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), c.folderMode), 0);

        // The refusal is written while the manager is constructed, so the capture has to surround
        // the constructor.
        testing::internal::CaptureStderr();
        IUiEffectManagerImpl manager(Utf8ToWide(path));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(manager.IsLoaded(), c.bUsed) << manager.GetLoadError();
        UiEffectAnimation* animation = manager.GetAnimation();
        EXPECT_EQ(animation != nullptr, c.bUsed);
        if (animation != nullptr) {
            EXPECT_TRUE(manager.ReleaseAnimation(&animation));
        }
        if (c.bUsed) {
            EXPECT_EQ(err, "");
        } else {
            // The message repeats the folder's mode. For the 0770 case the line ends in "(mode
            // 0770)" followed by a newline.
            EXPECT_EQ(err, "tarnwick: not using " + path + ": its folder " + dir.Path() +
                               " is writable by group or others (mode 0" +
                               (c.folderMode == 0770 ? "770" : "777") + ")\n");
        }
        // Gives the folder an owner-only mode again before it is destroyed at the end of this
        // iteration.
        chmod(dir.Path().c_str(), 0700);
    }
    // Without the library nothing is said: that is an ordinary setup.
    CTempDir empty;
    testing::internal::CaptureStderr();
    // Same file name in an empty folder, so the library is simply absent.
    IUiEffectManagerImpl missing(Utf8ToWide(empty.File("")) + IUiEffectManagerImpl::LibraryFileName());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(SkinTrustTest, LayoutNotBuiltFromAFolderOthersMayWriteTo)
{
    // Windows are built on the headless backend, so the layout can be attached without a display.
    UseHeadlessBackend();
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string path = dir.File("MainUI.xml");
        ASSERT_TRUE(
            WriteFileBytes(path, "<Window size=\"100,100\"><VerticalLayout name=\"root\"/></Window>"));
        // The layout file keeps the mode it was written with, so only the folder mode varies.
        ASSERT_EQ(chmod(dir.Path().c_str(), c.folderMode), 0);

        CPaintManagerUI pm;
        CDialogBuilder builder;
        testing::internal::CaptureStderr();
        CControlUI* root = builder.Create(Utf8ToWide(path), nullptr, nullptr, &pm);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(root != nullptr, c.bUsed) << WideToUtf8(builder.GetLastError());
        if (c.bUsed) {
            EXPECT_EQ(err, "");
            EXPECT_TRUE(pm.AttachDialog(root));
        } else {
            // rfind at position 0 checks only that the line starts this way. The rest of the
            // wording is left free and is printed when the check fails.
            EXPECT_EQ(err.rfind("toolkit: layout " + path + ": not used: its folder " + dir.Path(), 0), 0u)
                << err;
            // The refusal reason is also kept in the builder's last error, not only printed.
            EXPECT_NE(builder.GetLastError().find(L"writable by group or others"), std::wstring::npos);
        }
        chmod(dir.Path().c_str(), 0700);
    }
}

}  // namespace
