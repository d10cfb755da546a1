// The Windows installer executable as the system reads it before it runs (a
// GUI program for x64, its manifest, icon 129 and version information), and a
// second copy of it started while a first one runs.
#include "platform/SystemHeaders.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

// The executable mapped as an image for its resources only; no code runs.
class CExeResources {
public:
    CExeResources()
        : m_hModule(LoadLibraryExW(Utf8ToWide(TARNWICK_TEST_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~CExeResources()
    {
        if (m_hModule != nullptr) FreeLibrary(m_hModule);
    }
    CExeResources(const CExeResources&) = delete;
    CExeResources& operator=(const CExeResources&) = delete;

    HMODULE Module() const { return m_hModule; }
    // The bytes of one resource; empty when it is missing.
    std::string Get(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC found = m_hModule != nullptr ? FindResourceW(m_hModule, name, type) : nullptr;
        HGLOBAL loaded = found != nullptr ? LoadResource(m_hModule, found) : nullptr;
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) return std::string();
        return std::string(static_cast<const char*>(data), SizeofResource(m_hModule, found));
    }

private:
    HMODULE m_hModule;
};

TEST(TarnwickExe, IsAWindowsGuiProgramForX64)
{
    const std::string bytes = ReadFileBytes(TARNWICK_TEST_EXE);
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LE(static_cast<size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof(nt));
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // No console window opens with the installer.
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(TarnwickExe, ManifestAsksForAdministratorRightsUtf8AndItsOwnScalingPerMonitor)
{
    CExeResources exe;
    ASSERT_NE(exe.Module(), nullptr) << GetLastError();
    const std::string manifest = exe.Get(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    // A manifest Windows cannot parse stops the program from starting at all.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(manifest.data(), manifest.size());
    ASSERT_TRUE(parsed) << parsed.description();
    auto first = [&doc](const char* name) {
        return doc.find_node([name](pugi::xml_node n) { return std::strcmp(n.name(), name) == 0; });
    };
    EXPECT_STREQ(first("requestedExecutionLevel").attribute("level").value(), "requireAdministrator");
    const pugi::xml_node controls = doc.find_node([](pugi::xml_node n) {
        return std::strcmp(n.name(), "assemblyIdentity") == 0 &&
               std::strcmp(n.attribute("name").value(), "Microsoft.Windows.Common-Controls") == 0;
    });
    EXPECT_STREQ(controls.attribute("version").value(), "6.0.0.0");
    EXPECT_STREQ(first("activeCodePage").text().get(), "UTF-8");
    // Per-monitor v2 where the system knows it, else v1; and the older
    // setting for systems that read only that one.
    EXPECT_STREQ(first("dpiAwareness").text().get(), "PerMonitorV2, PerMonitor");
    EXPECT_STREQ(first("dpiAware").text().get(), "true/pm");
}

TEST(TarnwickExe, Icon129HoldsEverySizeWindowsShowsAndLoads)
{
    CExeResources exe;
    ASSERT_NE(exe.Module(), nullptr) << GetLastError();
    const std::string group = exe.Get(RT_GROUP_ICON, MAKEINTRESOURCEW(129));
    // The group: 6 bytes of header, then 14 bytes per picture (width first).
    ASSERT_GE(group.size(), 6u);
    const unsigned count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::set<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const int width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.insert(width == 0 ? 256 : width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
    for (int size : {16, 32, 48}) {
        HANDLE icon = LoadImageW(exe.Module(), MAKEINTRESOURCEW(129), IMAGE_ICON, size, size, 0);
        EXPECT_NE(icon, nullptr) << "size " << size << ": " << GetLastError();
        if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
    }
}

TEST(TarnwickExe, VersionInformationNamesTheProgramAndAgreesWithItself)
{
    const std::wstring path = Utf8ToWide(TARNWICK_TEST_EXE);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    auto text = [&info](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return std::string();
        return WideToUtf8(std::wstring(static_cast<const wchar_t*>(value), length - 1));
    };
    EXPECT_EQ(text(L"OriginalFilename"), "tarnwick.exe");
    EXPECT_EQ(text(L"ProductName"), "Vantrel Reclaimix Setup");
    EXPECT_FALSE(text(L"FileDescription").empty());
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* ffi = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(ffi->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(ffi->dwFileType, static_cast<DWORD>(VFT_APP));
    // The numbers and the text say the same version.
    const std::string numbers = std::to_string(HIWORD(ffi->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(ffi->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(ffi->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(ffi->dwFileVersionLS));
    EXPECT_EQ(text(L"FileVersion"), numbers);
    EXPECT_NE(ffi->dwFileVersionMS | ffi->dwFileVersionLS, 0u);
}

// The installer's single-instance name, taken by the first copy.
bool FirstCopyHoldsTheName()
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\TarnwickApp");
    if (mapping == nullptr) return false;
    CloseHandle(mapping);
    return true;
}

TEST(TarnwickExe, ASecondCopyEndsAtOnceAndSilentlyWhileTheFirstRuns)
{
    CTempDir dir;
    // Headless windows that close by themselves: the copies are about the
    // process, not its window. The first one holds its name for a while
    // before any window.
    CScopedEnvList env;
    env.Set("TARNWICK_UI_SHELL", "headless");
    env.Set("TARNWICK_TEST_CLOSE_MS", "200");
    env.Set("TARNWICK_TEST_HOLD_MS", "30000");
    ASSERT_FALSE(FirstCopyHoldsTheName()) << "another installer runs in this session";
    CChildProcess first;
    ASSERT_TRUE(first.Start({TARNWICK_TEST_EXE}, dir.File("first.txt")));
    ASSERT_TRUE(WaitUntil(FirstCopyHoldsTheName, 60000, 50));

    // The second copy would hold too if it missed the name, and not end in time.
    const DWORD started = GetTickCount();
    EXPECT_EQ(CChildProcess::Run({TARNWICK_TEST_EXE}, dir.File("second.txt"), 20000), 0);
    EXPECT_LT(GetTickCount() - started, 20000u);
    EXPECT_EQ(ReadFileBytes(dir.File("second.txt")), "");
    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(FirstCopyHoldsTheName());

    // Once the first copy is gone the name is free for the next one.
    ASSERT_TRUE(first.Kill());
    first.Wait(30000);
    EXPECT_TRUE(WaitUntil([] { return !FirstCopyHoldsTheName(); }, 10000, 50));
}

}  // namespace
