// Tests of the Windows file-system operations: kinds of paths (file, folder,
// device, missing, no UTF-8 form), long paths, times, removal, rename, the
// open file still at its name, whether a folder can be had to write in, and
// which files beside the executable may be used.
#include <gtest/gtest.h>

#include <io.h>

#include <cstdio>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileTestHelpers.h"

using namespace platform;
using namespace win32_test;

namespace {

TEST(FileSystemTest, KindsOfPaths)
{
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"file"), "12345"));
    // Deeper than MAX_PATH: the calls must not depend on the long-path setting.
    std::wstring deep = dir.Path();
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteBytes(L"\\\\?\\" + deep + L"\\long", "abc"));
    struct {
        std::wstring path;
        bool exists;
        bool folder;
        int64_t size;
        const char* why;
    } const cases[] = {
        {dir.File(L"file"), true, false, 5, "a file"},
        {dir.Path() + L"/file", true, false, 5, "with a forward slash"},
        {dir.Path(), true, true, -1, "a folder"},
        {dir.Path() + L"\\", true, true, -1, "a folder with a separator"},
        {dir.File(L"missing"), false, false, -1, "missing"},
        {dir.File(L"missing\\deeper"), false, false, -1, "below something missing"},
        {dir.File(L"file\\sub"), false, false, -1, "below a file"},
        {deep + L"\\long", true, false, 3, "a file deeper than MAX_PATH"},
        {deep, true, true, -1, "a folder deeper than MAX_PATH"},
        {L"NUL", true, false, -1, "a device: exists, but no regular file"},
        {L"", false, false, -1, "empty"},
        {dir.File(L"file") + std::wstring(1, L'\0'), false, false, -1, "a NUL never reaches the system"},
        {dir.File(L"x") + std::wstring(1, static_cast<wchar_t>(0xD800)), false, false, -1, "no UTF-8 form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PathExists(c.path), c.exists);
        EXPECT_EQ(IsFolder(c.path), c.folder);
        EXPECT_EQ(GetRegularFileSize(c.path), c.size);
    }
}

FILETIME AccessTime(const std::wstring& path)
{
    FILETIME accessed{};
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::GetFileTime(h, nullptr, &accessed, nullptr);
        ::CloseHandle(h);
    }
    return accessed;
}

// Setting the modification time leaves the access time as it was. (Times,
// removal and renames as every system has them: ../FileSystemTest.cpp.)
TEST(FileSystemTest, ModificationTimeLeavesTheAccessTime)
{
    CTempFolder dir;
    const std::wstring file = dir.File(L"t.bin");
    ASSERT_TRUE(WriteBytes(file, "x"));
    for (const int64_t time : {int64_t(1700000000), int64_t(0), int64_t(4102444800), int64_t(-86400)}) {
        SCOPED_TRACE(time);
        const FILETIME accessedBefore = AccessTime(file);
        ASSERT_TRUE(SetModificationTime(file, time));
        const FILETIME accessedAfter = AccessTime(file);
        EXPECT_EQ(::CompareFileTime(&accessedBefore, &accessedAfter), 0) << "the access time changed";
    }
}

// A read-only file goes as on POSIX, where the folder's rights decide.
TEST(FileSystemTest, ReadOnlyFileIsRemoved)
{
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"ro"), "r"));
    ASSERT_TRUE(::SetFileAttributesW(dir.File(L"ro").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(RemoveNonFolder(dir.File(L"ro")));
    EXPECT_FALSE(PathExists(dir.File(L"ro")));
}

// A C runtime stream on a file that others may rename over and delete, as a
// part file being written must be watched for.
std::FILE* OpenShared(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    return fd >= 0 ? ::_fdopen(fd, "ab") : nullptr;
}

// A part file being written must still be the file under its name: deleted
// or replaced, the bytes written to it would be lost.
TEST(FileSystemTest, OpenFileIsKnownMovedOrReplaced)
{
    CTempFolder dir;
    const std::wstring path = dir.File(L"part_0");
    std::FILE* file = OpenShared(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(IsOpenFileAtPath(file, path));
    EXPECT_TRUE(IsOpenFileAtPath(file, dir.Path() + L"/part_0"));
    EXPECT_FALSE(IsOpenFileAtPath(file, dir.File(L"other")));
    // Moved away and another file put under the name (wine, unlike Windows,
    // refuses to rename over a file that is open).
    ASSERT_TRUE(RenamePath(path, dir.File(L"moved")));
    EXPECT_FALSE(IsOpenFileAtPath(file, path));
    EXPECT_TRUE(IsOpenFileAtPath(file, dir.File(L"moved")));
    ASSERT_TRUE(WriteBytes(path, "r"));
    EXPECT_FALSE(IsOpenFileAtPath(file, path));
    std::fclose(file);
    EXPECT_FALSE(IsOpenFileAtPath(nullptr, path));
}

TEST(FileSystemTest, OpenFileIsKnownDeleted)
{
    CTempFolder dir;
    const std::wstring path = dir.File(L"kept");
    std::FILE* file = OpenShared(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(RemoveNonFolder(path));  // deleted, nothing in its place
    const bool stillNamed = ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool known = IsOpenFileAtPath(file, path);
    std::fclose(file);
    if (stillNamed && IsWine()) {
        GTEST_SKIP() << "wine keeps a deleted file under its name until its last handle closes and reports no "
                        "pending deletion";
    }
    EXPECT_FALSE(known);
}

TEST(FileSystemTest, FolderThatRefusesNewEntriesIsReported)
{
    CTempFolder dir;
    const std::wstring locked = dir.File(L"locked");
    wchar_t sddl[] = L"D:P(A;;0x1200a9;;;WD)";  // everyone may only read and list
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor, FALSE};
    ASSERT_TRUE(::CreateDirectoryW(locked.c_str(), &security));
    ::LocalFree(descriptor);
    if (::CreateDirectoryW((locked + L"\\probe").c_str(), nullptr)) {
        // Wine maps access lists to Unix modes; run as the Unix root, it is
        // refused nothing.
        GTEST_SKIP() << "this process may write in a folder whose access list allows only reading (wine run as "
                        "the Unix root)";
    }
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    EXPECT_EQ(CheckFolderWritable(locked), denied);
    EXPECT_EQ(CheckFolderWritable(locked + L"\\missing\\deeper"), denied);
    EXPECT_EQ(CreateWritableFolder(locked + L"\\made"), denied);
    EXPECT_FALSE(IsFolder(locked + L"\\made"));
}

TEST(FileSystemTest, TrustedFilesAreRegularFilesOfTrustedOwnersClosedToOthers)
{
    struct {
        const char* what;
        // Prepares <folder>\file (the folder exists and is ours).
        bool (*plant)(const std::wstring& folder);
        bool bTrusted;
        const char* whyPart;  // a part of the reason; "" when none is expected
    } const cases[] = {
        {"own file, own folder", [](const std::wstring& f) { return WriteBytes(f + L"\\file", "x"); }, true, ""},
        {"read-only file",
         [](const std::wstring& f) {
             return WriteBytes(f + L"\\file", "x") &&
                    ::SetFileAttributesW((f + L"\\file").c_str(), FILE_ATTRIBUTE_READONLY);
         },
         true, ""},
        {"file writable by everyone",
         [](const std::wstring& f) { return WriteBytes(f + L"\\file", "x") && OpenToEveryone(f + L"\\file"); },
         false, "writable by others (S-1-1-0)"},
        {"folder writable by everyone",
         [](const std::wstring& f) { return WriteBytes(f + L"\\file", "x") && OpenToEveryone(f); }, false,
         "its folder"},
        {"a folder under the name",
         [](const std::wstring& f) { return ::CreateDirectoryW((f + L"\\file").c_str(), nullptr) != 0; }, false,
         "not a regular file"},
        {"nothing under the name", [](const std::wstring&) { return true; }, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder dir;
        const std::wstring folder = dir.File(L"skin");
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(c.plant(folder));
        std::string why = "stale";
        EXPECT_EQ(IsTrustedFile(folder + L"\\file", why), c.bTrusted);
        if (c.whyPart[0] == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.whyPart), std::string::npos) << why;
        }
        EXPECT_EQ(IsRefusedFile(folder + L"\\file"), !c.bTrusted && c.whyPart[0] != '\0');
        ::SetFileAttributesW((folder + L"\\file").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::string why;
    EXPECT_FALSE(IsTrustedFile(L"NUL", why));
    EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

TEST(FileSystemTest, LinkInPlaceOfATrustedFileIsRefused)
{
    CTempFolder dir;
    ASSERT_TRUE(WriteBytes(dir.File(L"real"), "x"));
    ::CreateSymbolicLinkW(dir.File(L"link").c_str(), dir.File(L"real").c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(dir.File(L"link").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic link could be made here (wine 8's CreateSymbolicLinkW makes nothing; Windows "
                        "needs developer mode or the privilege)";
    }
    std::string why;
    EXPECT_FALSE(IsTrustedFile(dir.File(L"link"), why));
    EXPECT_NE(why.find("link"), std::string::npos) << why;
    EXPECT_TRUE(RemoveNonFolder(dir.File(L"link")));
    EXPECT_EQ(ReadBytes(dir.File(L"real")), "x");
}

TEST(FileSystemTest, FileOfAnotherOwnerIsRefused)
{
    CTempFolder dir;
    const std::wstring file = dir.File(L"file");
    ASSERT_TRUE(WriteBytes(file, "x"));
    // BUILTIN\Users: an owner that stands for no one in particular.
    PSID users = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-545", &users));
    ::SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users,
                            nullptr, nullptr, nullptr);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                      nullptr, nullptr, &descriptor),
              ERROR_SUCCESS);
    const bool changed = ::EqualSid(owner, users) != 0;
    ::LocalFree(descriptor);
    ::LocalFree(users);
    if (!changed) {
        GTEST_SKIP() << "the owner could not be changed (wine reports every file as the current user's; Windows "
                        "lets only administrators give a file away)";
    }
    std::string why;
    EXPECT_FALSE(IsTrustedFile(file, why));
    EXPECT_NE(why.find("owned by S-1-5-32-545"), std::string::npos) << why;
}

}  // namespace
