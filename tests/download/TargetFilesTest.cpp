// The files of a download on disk: part file paths and the test whether a
// target already on disk is the remote file.
#include "download/TargetFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "core/FileUtils.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

TEST(TargetFilesTest, IsSameFileNeedsSizeAndTime)
{
    CTempDir dir;
    const std::wstring file = W(dir.File("setup.exe"));
    ASSERT_TRUE(WriteFileBytes(dir.File("setup.exe"), std::string(1000, 'x')));
    ASSERT_TRUE(SetFileWriteTime(file, 1700000000));
    struct {
        std::wstring path;
        uint32_t size;
        int64_t time;
        bool same;
    } cases[] = {
        {file, 1000, 1700000000, true},        {file, 1000, 1700000001, false},  // one second apart
        {file, 999, 1700000000, false},        {W(dir.Path()), 0, 0, false},     // a folder
        {W(dir.File("missing")), 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameFile(c.path, c.size, c.time), c.same)
            << WideToUtf8(c.path) << " " << c.size << " " << c.time;
    }
}

TEST(TargetFilesTest, PartPathIsMadeOnlyWhenItFitsWhole)
{
    // Four folders of 200 characters and a name make targets of an exact
    // length whose every component is short enough; the part adds "_<index>".
    std::wstring folders = L"/";
    for (int i = 0; i < 4; ++i) {
        folders += std::wstring(200, L'f') + L"/";
    }
    const std::wstring longest = folders + std::wstring(1021 - folders.size(), L'a');  // + "_0" = 1023
    const std::wstring oneOver = folders + std::wstring(1022 - folders.size(), L'a');  // + "_0" = 1024
    const std::wstring name253 = L"/d/" + std::wstring(253, L'n');    // name + "_0" = 255 bytes
    const std::wstring name254 = L"/d/" + std::wstring(254, L'n');    // 256 bytes
    const std::wstring euros = L"/d/" + std::wstring(85, L'\u20ac');  // 255 bytes in 85 characters
    const std::wstring deepFolders = L"/" + std::wstring(300, L'f') + L"/setup.exe";  // only the name counts
    struct {
        const char* name;
        std::wstring target;
        uint32_t index;
        std::wstring expected;
    } const cases[] = {
        {"first part", L"/dl/setup.exe", 0, L"/dl/setup.exe_0"},
        {"two digits", L"/dl/setup.exe", 17, L"/dl/setup.exe_17"},
        {"relative name", L"setup.exe", 2, L"setup.exe_2"},
        {"empty target", L"", 0, L""},
        {"path of 1023 characters", longest, 0, longest + L"_0"},
        {"path of 1024 characters", oneOver, 0, L""},
        {"name of 255 bytes", name253, 0, name253 + L"_0"},
        {"name of 256 bytes", name254, 0, L""},
        {"multi-byte name over 255 bytes", euros, 0, L""},
        {"long folder, short name", deepFolders, 3, deepFolders + L"_3"},
        {"no UTF-8 form", std::wstring(L"/d/a") + wchar_t(0xD800), 0, L""},
    };
    // Written with '/'; the part name is counted after the system's separator.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakePartPath(WithSystemSeparators(c.target), c.index), WithSystemSeparators(c.expected));
    }
}

}  // namespace
