// Tests of the Windows well-known folders, of the programs folder, of
// folder-chain creation, of the run's private folder and of this user's own
// folder.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileTestHelpers.h"

using namespace platform;
using namespace win32_test;

namespace {

// Gives the UTF-8 form of a wide path, so it can be streamed into gtest failure messages.
std::string U8(const std::wstring& text) { return detail::ToNative(text); }

// A missing path gives INVALID_FILE_ATTRIBUTES and so false; an existing file lacks the directory
// bit and is false too.
bool IsDir(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsAbsolute(const std::wstring& path)
{
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// The profile folder is expected without a trailing separator, while the downloads and temp
// folders are expected with one.
TEST(FoldersTest, ProfileDownloadsAndTempAreAbsoluteFolders)
{
    const std::wstring profile = GetProfileFolder();
    EXPECT_TRUE(IsAbsolute(profile)) << U8(profile);
    EXPECT_NE(profile.back(), L'\\');
    EXPECT_TRUE(IsDir(profile));

    const std::wstring downloads = GetDownloadsFolder();
    ASSERT_FALSE(downloads.empty());
    EXPECT_EQ(downloads.back(), L'\\');
    EXPECT_TRUE(IsDir(downloads));

    CTempFolder dir;
    struct {
        std::wstring tmp;
        std::wstring expected;
    } const cases[] = {
        {dir.Path(), dir.Path() + L"\\"},
        {dir.Path() + L"\\", dir.Path() + L"\\"},
        {dir.Path() + L"\\missing", L""},  // no folder there: nothing usable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.tmp));
        // Sets TMP for this iteration only. The destructor restores it before the next case sets
        // its own value.
        CScopedVariable tmp(L"TMP", c.tmp.c_str());
        // A TMP with or without a trailing separator gives the same answer, ending in one
        // separator; a TMP that names no folder gives an empty string.
        EXPECT_EQ(GetSystemTempFolder(), c.expected);
    }
}

// ProgramsFolderFor picks the 32-bit folder when elevated and the user's own programs folder
// otherwise, and strips one trailing separator. An empty user folder gives an empty result when
// not elevated.
TEST(FoldersTest, ProgramsFolderFollowsWhetherTheInstallerIsElevated)
{
    struct {
        bool elevated;
        std::wstring x86;
        std::wstring user;
        std::wstring expected;
        const char* why;
    } const cases[] = {
        {true, L"C:\\Program Files (x86)", L"C:\\Users\\u\\AppData\\Local\\Programs", L"C:\\Program Files (x86)",
         "elevated: the 32-bit programs folder"},
        {false, L"C:\\Program Files (x86)", L"C:\\Users\\u\\AppData\\Local\\Programs",
         L"C:\\Users\\u\\AppData\\Local\\Programs", "a user: the user's own programs folder"},
        {true, L"D:\\Apps (x86)\\", L"", L"D:\\Apps (x86)", "a trailing separator goes"},
        {false, L"C:\\Program Files (x86)", L"", L"", "a user without a programs folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ProgramsFolderFor(c.elevated, c.x86, c.user), c.expected);
    }
    // This process: wine runs every program elevated, with the 32-bit
    // programs folder at its usual place.
    const std::wstring programs = GetProgramsFolder();
    EXPECT_TRUE(IsAbsolute(programs)) << U8(programs);
    EXPECT_NE(programs.back(), L'\\');
    // The exact value is checked only under wine, where the process runs elevated.
    if (IsWine()) {
        EXPECT_EQ(programs, L"C:\\Program Files (x86)");
    }
}

TEST(FoldersTest, ExecutablePathIsThisTest)
{
    const std::wstring path = GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(IsAbsolute(path)) << U8(path);
    EXPECT_EQ(path.substr(path.rfind(L'\\') + 1), L"platform_tests.exe");
    // The executable folder is the path cut just after its last backslash, so it keeps a trailing
    // separator.
    EXPECT_EQ(GetExecutableFolder(), path.substr(0, path.rfind(L'\\') + 1));
}

TEST(FoldersTest, CreateFolderChainMakesMissingParents)
{
    CTempFolder dir;
    // Mixed separators, a space and a non-ASCII name all occur in one path, and none of its
    // parents exist yet.
    const std::wstring deep = dir.File(L"a\\b/c d\\\u00e9");
    EXPECT_TRUE(CreateFolderChain(deep));
    EXPECT_TRUE(IsDir(dir.File(L"a\\b\\c d\\\u00e9")));
    std::wstring veryDeep = dir.File(L"long");
    while (veryDeep.size() < 320) veryDeep += L"\\" + std::wstring(50, L'l');
    EXPECT_TRUE(CreateFolderChain(veryDeep));
    EXPECT_TRUE(IsDir(L"\\\\?\\" + veryDeep));
    // Existing folders and trailing or doubled separators are fine.
    EXPECT_TRUE(CreateFolderChain(dir.Path()));
    EXPECT_TRUE(CreateFolderChain(dir.File(L"x\\\\y\\")));
    EXPECT_TRUE(IsDir(dir.File(L"x\\y")));
    // A file in the way, a relative path, or nothing at all, fails.
    ASSERT_TRUE(WriteBytes(dir.File(L"file"), "x"));
    // The name already holds a file, so no folder can be made there. The call must report failure
    // rather than count the file as an existing folder.
    EXPECT_FALSE(CreateFolderChain(dir.File(L"file")));
    EXPECT_FALSE(CreateFolderChain(dir.File(L"file\\sub")));
    EXPECT_FALSE(CreateFolderChain(L""));
}

// A private folder exists and is no reparse point, so it is not a link. Its allowing entries may
// name only this user, SYSTEM and the administrators; any other SID makes the check fail and is
// reported.
void ExpectPrivateFolder(const std::wstring& folder)
{
    EXPECT_TRUE(IsDir(folder)) << U8(folder);
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    std::string who;
    EXPECT_TRUE(OnlyThisUserAllowed(folder, who)) << U8(folder) << " lets in " << who;
}

TEST(FoldersTest, RunFolderIsPrivateUnderTheTempFolderAndKeptForTheRun)
{
    CTempFolder dir;
    CScopedVariable tmp(L"TMP", dir.Path().c_str());
    // The run folder persists across calls, so it is cleared first; otherwise a folder made under
    // another TMP could be returned.
    RemoveRunFolder();
    const std::wstring folder = GetRunFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    // The folder must start with the TMP path plus a separator.
    EXPECT_EQ(folder.compare(0, dir.Path().size() + 1, dir.Path() + L"\\"), 0) << U8(folder);
    // The only backslash after that prefix must be the trailing one, so the folder sits directly
    // under TMP.
    EXPECT_EQ(folder.find(L'\\', dir.Path().size() + 1), folder.size() - 1) << U8(folder);  // directly below
    ExpectPrivateFolder(folder);
    EXPECT_EQ(GetRunFolder(), folder);  // the same folder for the whole run

    // Removed, or opened to others, the next call makes a new private one.
    ASSERT_TRUE(::RemoveDirectoryW(folder.c_str()));
    const std::wstring second = GetRunFolder();
    ASSERT_FALSE(second.empty());
    ExpectPrivateFolder(second);
    ASSERT_TRUE(OpenToEveryone(second));
    // Once the second folder is opened to everyone it no longer counts as private, so a different,
    // third folder is expected.
    const std::wstring third = GetRunFolder();
    EXPECT_NE(third, second);
    ExpectPrivateFolder(third);

    // Removal takes everything in it.
    ASSERT_TRUE(WriteBytes(third + L"progress.txt", "50"));
    ASSERT_TRUE(::CreateDirectoryW((third + L"sub").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(third + L"sub\\file", "x"));
    // A read-only file inside checks that removal clears the attribute rather than stopping at it.
    ASSERT_TRUE(::SetFileAttributesW((third + L"sub\\file").c_str(), FILE_ATTRIBUTE_READONLY));
    RemoveRunFolder();
    EXPECT_FALSE(IsDir(third));
    // The test removes the second folder itself, with RemoveTree, which deletes links without
    // following them.
    RemoveTree(second);
}

TEST(FoldersTest, RunFolderRemovalFollowsNoLink)
{
    CTempFolder dir;
    CScopedVariable tmp(L"TMP", dir.Path().c_str());
    RemoveRunFolder();
    const std::wstring folder = GetRunFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(::CreateDirectoryW(dir.File(L"outside").c_str(), nullptr));
    // The file outside the run folder must survive the removal through the link.
    ASSERT_TRUE(WriteBytes(dir.File(L"outside\\inner.txt"), "keep"));
    ::CreateSymbolicLinkW((folder + L"linked").c_str(), dir.File(L"outside").c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW((folder + L"linked").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // The run folder is removed before skipping, so it does not outlive the test.
        RemoveRunFolder();
        GTEST_SKIP() << "no symbolic link could be made here (wine 8's CreateSymbolicLinkW makes nothing; Windows "
                        "needs developer mode or the privilege)";
    }
    RemoveRunFolder();
    EXPECT_FALSE(IsDir(folder));
    EXPECT_EQ(ReadBytes(dir.File(L"outside\\inner.txt")), "keep");
}

TEST(FoldersTest, RunFolderIsOneFolderForAllThreads)
{
    CTempFolder dir;
    CScopedVariable tmp(L"TMP", dir.Path().c_str());
    // Cleared first, so the four threads race to create the folder rather than finding an existing
    // one.
    RemoveRunFolder();
    std::vector<std::wstring> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = GetRunFolder(); });
    for (auto& t : threads) t.join();
    // One distinct path in the set means every thread got the same folder.
    EXPECT_EQ(std::set<std::wstring>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE(seen[0].empty());
    RemoveRunFolder();
}

TEST(FoldersTest, UserFolderInTempElseUnderTheProfile)
{
    // The per-user name joins the fixed prefix with the current user's SID string.
    const std::wstring name = L"tarnwick-" + detail::FromNative(CurrentUserSidString());
    struct {
        const char* what;
        // Prepares <temp>\tarnwick-<SID> before the call.
        bool (*plant)(const std::wstring& path);
        bool bInTemp;  // else under <profile>\AppData\Local
    } const cases[] = {
        {"missing: made", [](const std::wstring&) { return true; }, true},
        {"a file", [](const std::wstring& path) { return WriteBytes(path, "x"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder dir;
        const std::wstring temp = dir.File(L"tmp");
        const std::wstring profile = dir.File(L"home");
        ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(profile.c_str(), nullptr));
        ASSERT_TRUE(c.plant(temp + L"\\" + name));
        const std::wstring expected =
            c.bInTemp ? temp + L"\\" + name + L"\\" : profile + L"\\AppData\\Local\\" + name + L"\\";
        // Temp is passed with a trailing separator here and without one in the next test, so both
        // forms must work.
        const std::wstring folder = UserFolderFor(temp + L"\\", profile);
        EXPECT_EQ(folder, expected);
        ExpectPrivateFolder(expected);
        // Every later call, from any copy, finds the same folder.
        EXPECT_EQ(UserFolderFor(temp + L"\\", profile), folder);
    }
    // An empty temp and profile, a relative profile, or a temp path that is a file all give an
    // empty result.
    EXPECT_EQ(UserFolderFor(L"", L""), L"");
    EXPECT_EQ(UserFolderFor(L"", L"relative\\home"), L"");
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"file"), "x"));
    EXPECT_EQ(UserFolderFor(dir.File(L"file") + L"\\", L""), L"");
}

// Whether an access list that lets only this user in can be put on an
// existing folder here: wine maps access lists to Unix modes and keeps the
// read and list rights of others.
bool CanCloseAFolder(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor holds a protected access list whose only allowing entry gives the current
    // user full access, inherited by files and subfolders.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + detail::FromNative(CurrentUserSidString()) + L")";
    // The probe folder is first opened to everyone, matching the state the next test starts from.
    // Any failure here counts as unable to close.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) || !OpenToEveryone(folder) ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr)) {
        return false;
    }
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                            nullptr);
    ::LocalFree(descriptor);
    std::string who;
    // Only a list that now lets no one else in shows that closing works here; wine keeps others'
    // read rights and fails this check.
    return OnlyThisUserAllowed(folder, who);
}

TEST(FoldersTest, UserFolderOfOursOpenToOthersIsClosed)
{
    CTempFolder dir;
    if (!CanCloseAFolder(dir.File(L"probe"))) {
        GTEST_SKIP() << "an existing folder cannot be closed to others here (wine keeps the read rights that the "
                        "Unix mode gives others)";
    }
    const std::wstring name = L"tarnwick-" + detail::FromNative(CurrentUserSidString());
    const std::wstring temp = dir.File(L"tmp");
    ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((temp + L"\\" + name).c_str(), nullptr));
    ASSERT_TRUE(OpenToEveryone(temp + L"\\" + name));
    // An existing folder of ours that is open to others is still chosen under temp, not replaced
    // by the profile fallback.
    EXPECT_EQ(UserFolderFor(temp, dir.File(L"home")), temp + L"\\" + name + L"\\");
    // The reused folder must now be private, so the call tightened its access list.
    ExpectPrivateFolder(temp + L"\\" + name);
}

TEST(FoldersTest, GetUserFolderIsUnderTheTempFolder)
{
    CTempFolder dir;
    CScopedVariable tmp(L"TMP", dir.Path().c_str());
    const std::wstring expected = dir.Path() + L"\\tarnwick-" + detail::FromNative(CurrentUserSidString()) + L"\\";
    // GetUserFolder reads the temp folder from TMP, so the folder lands directly under the scoped
    // value, ending in one separator.
    EXPECT_EQ(GetUserFolder(), expected);
    ExpectPrivateFolder(expected);
}

}  // namespace
