// Tests of run-time library loading on Windows with a library of the tests:
// loading by full path only, exports, failures with a reason, the owner and
// access-list check, the executable's folder and the system's libraries
// (beside the executable first, then System32, never the search order).
#include <gtest/gtest.h>

#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileTestHelpers.h"

using namespace platform;
using namespace win32_test;

namespace {

// The library is built beside this test program.
std::wstring LibraryPath() { return GetExecutableFolder() + detail::FromNative(TEST_LIBRARY_NAME); }

using FnValue = int (*)();

int ValueOf(const CDynamicLibrary& library)
{
    FnValue fn = nullptr;
    return library.GetExportAs("TarnwickTestLibraryValue", fn) ? fn() : -1;
}

// The file a loaded library was mapped from.
std::wstring ModulePath(const char* exportName, const CDynamicLibrary& library)
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(library.GetExport(exportName)), &module)) {
        return std::wstring();
    }
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

TEST(DynamicLibraryTest, LoadsByPathAndFindsOnlyExports)
{
    CDynamicLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetExport("TarnwickTestLibraryValue"), nullptr);  // nothing loaded
    ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_TRUE(library.GetLastError().empty());
    EXPECT_EQ(ValueOf(library), 4711);
    EXPECT_EQ(library.GetExport("TarnwickTestLibraryHidden"), nullptr);
    EXPECT_EQ(library.GetExport("NoSuchExport"), nullptr);
    EXPECT_EQ(library.GetExport(""), nullptr);
    EXPECT_EQ(library.GetExport(nullptr), nullptr);
}

TEST(DynamicLibraryTest, FailuresCarryAReasonAndDropTheLibraryHeld)
{
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"not-a-library.dll"), "this is text, not a program\n"));
    struct {
        const char* name;
        std::wstring path;
    } const cases[] = {
        {"missing file", dir.File(L"missing.dll")},
        {"text file", dir.File(L"not-a-library.dll")},
        {"folder", dir.Path()},
        {"empty path", L""},
        {"lone surrogate", dir.File(L"x") + static_cast<wchar_t>(0xD800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicLibrary library;
        ASSERT_TRUE(library.Load(LibraryPath())) << library.GetLastError();
        EXPECT_FALSE(library.Load(c.path));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.GetLastError().empty());
        EXPECT_EQ(library.GetExport("TarnwickTestLibraryValue"), nullptr);
    }
    CDynamicLibrary library;
    EXPECT_FALSE(library.Load(dir.File(L"missing.dll")));
    EXPECT_NE(library.GetLastError().find("missing.dll"), std::string::npos) << library.GetLastError();
    // A later success clears the reason; loading over a library replaces it.
    ASSERT_TRUE(library.Load(LibraryPath()));
    EXPECT_TRUE(library.GetLastError().empty());
    ASSERT_TRUE(library.Load(LibraryPath()));
    EXPECT_EQ(ValueOf(library), 4711);
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    library.Unload();  // twice is harmless
}

TEST(DynamicLibraryTest, PathWithNonAsciiNameLoads)
{
    CTempFolder dir;
    const std::wstring copy = dir.File(L"effets-\u00e9t\u00e9-\u65e5\u672c.dll");
    ASSERT_TRUE(WriteBytes(copy, ReadBytes(LibraryPath())));
    CDynamicLibrary library;
    ASSERT_TRUE(library.Load(copy)) << library.GetLastError();
    EXPECT_EQ(ValueOf(library), 4711);
}

// A bare name is taken from the current folder only, never found through
// PATH, the executable's folder or any other search.
TEST(DynamicLibraryTest, BareNameIsNotSearchedFor)
{
    const std::wstring path = LibraryPath();
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    CTempFolder elsewhere;
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    CScopedVariable searchPath(L"PATH", (folder + L";C:\\windows\\system32").c_str());
    CDynamicLibrary library;
    ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.Path().c_str()));
    const bool loadedElsewhere = library.Load(name);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    const bool loadedHere = library.Load(name);
    ASSERT_TRUE(::SetCurrentDirectoryW(previous));
    EXPECT_FALSE(loadedElsewhere) << "found through a search";
    EXPECT_TRUE(loadedHere) << library.GetLastError();
}

TEST(DynamicLibraryTest, LoadTrustedRefusesALibraryOthersCouldHaveChanged)
{
    const std::string bytes = ReadBytes(LibraryPath());
    ASSERT_FALSE(bytes.empty());
    struct {
        const char* what;
        bool openFile;
        bool openFolder;
        bool bLoads;
    } const cases[] = {
        {"closed file and folder", false, false, true},
        {"file writable by everyone", true, false, false},
        {"folder writable by everyone", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder dir;
        const std::wstring path = dir.File(L"TestLibrary.dll");
        ASSERT_TRUE(WriteBytes(path, bytes));
        if (c.openFile) {
            ASSERT_TRUE(OpenToEveryone(path));
        }
        if (c.openFolder) {
            ASSERT_TRUE(OpenToEveryone(dir.Path()));
        }
        CDynamicLibrary loaded;
        EXPECT_EQ(loaded.LoadTrusted(path), c.bLoads) << loaded.GetLastError();
        EXPECT_EQ(loaded.IsLoaded(), c.bLoads);
        EXPECT_EQ(loaded.IsRefused(), !c.bLoads);
        if (!c.bLoads) {
            EXPECT_NE(loaded.GetLastError().find("writable by others"), std::string::npos) << loaded.GetLastError();
        }
    }
    // A missing library is no refusal, only a failed load.
    CTempFolder dir;
    CDynamicLibrary missing;
    EXPECT_FALSE(missing.LoadTrusted(dir.File(L"nothing.dll")));
    EXPECT_FALSE(missing.IsRefused());
}

TEST(DynamicLibraryTest, LoadsFromTheExecutableFolder)
{
    CDynamicLibrary library;
    for (const wchar_t* bad : {L"", L".", L"..", L"..\\TestLibrary.dll", L"sub/TestLibrary.dll",
                               L"C:TestLibrary.dll", L"C:\\windows\\system32\\version.dll"}) {
        EXPECT_FALSE(library.LoadFromExecutableFolder(bad));
        EXPECT_FALSE(library.GetLastError().empty());
    }
    EXPECT_FALSE(library.LoadFromExecutableFolder(L"tarnwick-no-such-library.dll"));
    EXPECT_NE(library.GetLastError().find("tarnwick-no-such-library.dll"), std::string::npos);

    // A copy next to this test program loads by its bare name.
    const std::wstring name = L"TestLibrary-copy-" + std::to_wstring(::GetCurrentProcessId()) + L".dll";
    const std::wstring copy = GetExecutableFolder() + name;
    ASSERT_TRUE(WriteBytes(copy, ReadBytes(LibraryPath())));
    const bool loaded = library.LoadFromExecutableFolder(name);
    EXPECT_EQ(ValueOf(library), 4711);
    library.Unload();
    ::DeleteFileW(copy.c_str());
    EXPECT_TRUE(loaded) << library.GetLastError();
}

// The download layer loads libcurl this way: the copy shipped beside the
// executable when there is one (checked as LoadTrusted checks), else the
// system's own folder.
TEST(DynamicLibraryTest, SystemLibrariesComeFromBesideTheExecutableOrSystem32)
{
    const std::string name = "TestLibrary-system-" + std::to_string(::GetCurrentProcessId()) + ".dll";
    const std::wstring copy = GetExecutableFolder() + detail::FromNative(name);
    ASSERT_TRUE(WriteBytes(copy, ReadBytes(LibraryPath())));
    {
        CDynamicLibrary library;
        EXPECT_TRUE(library.LoadSystemLibrary(name)) << library.GetLastError();
        EXPECT_EQ(ValueOf(library), 4711);
        EXPECT_EQ(Lower(ModulePath("TarnwickTestLibraryValue", library)), Lower(copy));
    }
    // The same copy open to everyone is refused, and nothing else is tried.
    ASSERT_TRUE(OpenToEveryone(copy));
    {
        CDynamicLibrary library;
        EXPECT_FALSE(library.LoadSystemLibrary(name));
        EXPECT_TRUE(library.IsRefused());
    }
    ::DeleteFileW(copy.c_str());

    CDynamicLibrary system;
    ASSERT_TRUE(system.LoadSystemLibrary("version.dll")) << system.GetLastError();
    wchar_t systemFolder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(systemFolder, MAX_PATH);
    EXPECT_EQ(Lower(ModulePath("GetFileVersionInfoW", system)),
              Lower(std::wstring(systemFolder, n) + L"\\version.dll"));

    // Neither beside the executable nor in System32: the current folder and
    // PATH are never looked at.
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"tarnwick-elsewhere.dll"), ReadBytes(LibraryPath())));
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    CScopedVariable searchPath(L"PATH", dir.Path().c_str());
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.Path().c_str()));
    CDynamicLibrary missing;
    const bool found = missing.LoadSystemLibrary("tarnwick-elsewhere.dll");
    ASSERT_TRUE(::SetCurrentDirectoryW(previous));
    EXPECT_FALSE(found);
    EXPECT_NE(missing.GetLastError().find("tarnwick-elsewhere.dll"), std::string::npos) << missing.GetLastError();
    for (const char* bad : {"", "..", "sub\\x.dll", "C:\\windows\\system32\\version.dll", "a/b.dll"}) {
        EXPECT_FALSE(missing.LoadSystemLibrary(bad)) << bad;
    }
}

}  // namespace
