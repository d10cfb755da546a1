// Tests of run-time library loading with the real effect library: loading by
// path and from the executable's folder, exports, failures with a reason,
// unloading and loading again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "platform/TestHelpers.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

using namespace platform;
using namespace platform_test;

namespace {

// The three names the effect library has to export; the first test looks each one up, and the odd
// spelling of the last is the exported symbol as it stands.
const char* const kExports[] = {"GetAnimation", "ReleaseAnimation", "GetSurportAnimationType"};

// EFFECT_LIBRARY_PATH is a narrow native path, while Load takes a wide one, so it is converted
// first.
std::wstring LibraryPath() { return detail::FromNative(EFFECT_LIBRARY_PATH); }

using FnSupportedTypes = const char* (*)();

// Calls the library's list of kinds: proves the export is the real function.
std::string SupportedTypes(const CDynamicLibrary& library)
{
    // The call runs only when the lookup gave a function, so an unloaded or failed library yields
    // an empty string instead of a crash; tests then treat empty as failure.
    auto fn = reinterpret_cast<FnSupportedTypes>(library.GetExport("GetSurportAnimationType"));
    return fn != nullptr ? std::string(fn()) : std::string();
}

// A fresh object reports nothing loaded, a good Load leaves no error text, and calling an export
// proves the symbol is callable code: its list must contain "fade".
TEST(DynamicLibraryTest, LoadsTheEffectLibraryAndFindsItsExports)
{
    CDynamicLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_TRUE(library.GetLastError().empty());
    for (const char* name : kExports) {
        EXPECT_NE(library.GetExport(name), nullptr) << name;
    }
    EXPECT_NE(SupportedTypes(library).find("fade"), std::string::npos);
}

TEST(DynamicLibraryTest, MissingExportIsNull)
{
    CDynamicLibrary library;
    EXPECT_EQ(library.GetExport("GetAnimation"), nullptr);  // nothing loaded
    ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
    // An unknown name, an empty name and a null pointer all have to come back as null rather than
    // fault.
    EXPECT_EQ(library.GetExport("NoSuchExport"), nullptr);
    EXPECT_EQ(library.GetExport(""), nullptr);
    EXPECT_EQ(library.GetExport(nullptr), nullptr);
    // Hidden functions of the library are not exports.
    EXPECT_EQ(library.GetExport("_ZN7effects9DrawFrameERKNS_11STransitionEPKjPjjjj"), nullptr);
}

// Each case first loads the real library, so a failed Load is seen to drop the library already
// held instead of keeping it.
TEST(DynamicLibraryTest, FailuresCarryAReasonAndDropTheLibraryHeld)
{
    CTempDir dir("tarnwick-dynlib");
    ASSERT_TRUE(WriteFileBytes(dir.File("not-a-library.so"), "this is text, not ELF\n"));
    struct Case {
        const char* name;
        std::wstring path;
    };
    // The last case ends in an unpaired surrogate, a wide path with no valid narrow encoding, so
    // the failure comes from conversion and not from the loader.
    const Case cases[] = {
        {"missing file", Widen(dir.File("missing.so"))},
        {"text file", Widen(dir.File("not-a-library.so"))},
        {"folder", Widen(dir.Path())},
        {"empty path", L""},
        {"lone surrogate", Widen(dir.File("x")) + static_cast<wchar_t>(0xD800)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicLibrary library;
        ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
        EXPECT_FALSE(library.Load(c.path));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.GetLastError().empty());
        // The earlier library's exports are no longer reachable once the failing Load has let it
        // go.
        EXPECT_EQ(library.GetExport("GetAnimation"), nullptr);
    }
    CDynamicLibrary library;
    EXPECT_FALSE(library.Load(Widen(dir.File("missing.so"))));
    // The reason has to name the path, so a log line can be traced back to the file.
    EXPECT_NE(library.GetLastError().find("missing.so"), std::string::npos) << library.GetLastError();
    // A later success clears the reason.
    ASSERT_TRUE(library.Load(LibraryPath()));
    EXPECT_TRUE(library.GetLastError().empty());
}

TEST(DynamicLibraryTest, UnloadThenLoadAgain)
{
    CDynamicLibrary library;
    // Three rounds show Unload releases the library fully enough that the next Load succeeds each
    // time.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
        EXPECT_FALSE(SupportedTypes(library).empty());
        library.Unload();
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.GetExport("GetAnimation"), nullptr);
        library.Unload();  // twice is harmless
    }
    // Loading over a loaded library replaces it.
    ASSERT_TRUE(library.Load(LibraryPath()));
    // A second Load while loaded must succeed and leave a working library, not fail on the one
    // already held.
    ASSERT_TRUE(library.Load(LibraryPath()));
    EXPECT_FALSE(SupportedTypes(library).empty());
}

TEST(DynamicLibraryTest, PathWithNonAsciiNameLoads)
{
    CTempDir dir("tarnwick-dynlib");
    // The copy is written under the name's UTF-8 bytes, then loaded through the same name in wide
    // characters, so success means the wide-to-native conversion matches what is on disk.
    const std::string copy = dir.File("effets-\xc3\xa9t\xc3\xa9.so");
    ASSERT_TRUE(WriteFileBytes(copy, ReadFileBytes(EFFECT_LIBRARY_PATH)));
    CDynamicLibrary library;
    ASSERT_TRUE(library.Load(Widen(dir.File("effets-")) + L"\u00e9t\u00e9.so")) << library.GetLastError();
    EXPECT_FALSE(SupportedTypes(library).empty());
}

// A bare name is looked for in the current folder only, never on the
// library search path.
TEST(DynamicLibraryTest, BareNameIsNotSearchedFor)
{
    const std::string path = EFFECT_LIBRARY_PATH;
    // Split at the last '/': the folder goes on the search path and into chdir, the bare file name
    // is what gets loaded.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::wstring name = Widen(path.substr(path.rfind('/') + 1));
    CTempDir elsewhere("tarnwick-dynlib");
    // With a null buffer and size 0, getcwd allocates the string itself, which is why it is freed
    // after copying.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string previous = cwd;
    free(cwd);

    // The search path points at the library's own folder, so a Load that consulted it would
    // wrongly succeed from elsewhere.
    CScopedEnv searchPath("LD_LIBRARY_PATH", folder.c_str());
    CDynamicLibrary library;
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
    const bool loadedElsewhere = library.Load(name);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const bool loadedHere = library.Load(name);
    // The old working folder is restored before any expectation, so a failing check cannot leave
    // later tests running in another folder.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_FALSE(loadedElsewhere);
    EXPECT_TRUE(loadedHere) << library.GetLastError();
}

TEST(DynamicLibraryTest, LoadsFromTheExecutableFolder)
{
    CDynamicLibrary library;
    // Empty, dot names, relative climbs and absolute paths are all refused, each with a reason:
    // only a plain file name inside the executable's folder is accepted.
    for (const wchar_t* bad : {L"", L".", L"..", L"../libUiFeatureEffect.so", L"/lib/libc.so.6"}) {
        EXPECT_FALSE(library.LoadFromExecutableFolder(bad));
        EXPECT_FALSE(library.GetLastError().empty());
    }
    EXPECT_FALSE(library.LoadFromExecutableFolder(L"tarnwick-no-such-library.so"));
    EXPECT_NE(library.GetLastError().find("tarnwick-no-such-library.so"), std::string::npos);

    // A copy next to this test program loads by its bare name.
    const std::string name = "libUiFeatureEffect-test-" + std::to_string(getpid()) + ".so";
    const std::string copy = detail::ToNative(GetExecutableFolder()) + name;
    ASSERT_TRUE(WriteFileBytes(copy, ReadFileBytes(EFFECT_LIBRARY_PATH)));
    const bool loaded = library.LoadFromExecutableFolder(Widen(name));
    // The copy is removed before asserting, so a failure leaves no file beside the test program; a
    // library already mapped stays usable after its file is unlinked.
    unlink(copy.c_str());
    ASSERT_TRUE(loaded) << library.GetLastError();
    EXPECT_FALSE(SupportedTypes(library).empty());
}

}  // namespace
