// Tests of link opening and program start on Windows (the restart point's
// are shared: RestartPointTest.cpp). The https handler is a stand-in (the
// peer) registered in private keys that HKCR and HKCU are redirected to in
// this process, so no browser is reached.
#include <gtest/gtest.h>

#include "Win32TestHelpers.h"
#include "platform/Shell.h"

using namespace platform;
using namespace win32_test;

namespace {

// Access mask passed to every registry key the fixture creates.
constexpr REGSAM kAll = 0xF003F;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        // The process id and tick count make the key name differ between parallel and repeated
        // runs. TearDown deletes the whole tree under this name.
        m_strBase = L"Software\\TarnwickTest\\shell_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                    std::to_wstring(::GetTickCount64());
        // This key and the next are created through the real HKEY_CURRENT_USER before any
        // override. Once the overrides are in place, the same path would resolve inside the
        // private key.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_strBase + L"\\HKCR").c_str(), 0, nullptr, 0, kAll,
                                    nullptr, &m_hClasses, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_strBase + L"\\HKCU").c_str(), 0, nullptr, 0, kAll,
                                    nullptr, &m_hUser, nullptr),
                  ERROR_SUCCESS);
        // The stand-in handler of both web schemes.
        const std::wstring command = L"\"" + PeerPath() + L"\" record \"%1\"";
        // Both schemes get a default open command that starts the peer with the role "record" and
        // the link as %1. The quotes keep a path with spaces, or a link with '&', as a single
        // argument.
        for (const wchar_t* scheme : {L"http", L"https"}) {
            HKEY key = nullptr;
            ASSERT_EQ(
                ::RegCreateKeyExW(m_hClasses, (std::wstring(scheme) + L"\\shell\\open\\command").c_str(), 0,
                                  nullptr, 0, kAll, nullptr, &key, nullptr),
                ERROR_SUCCESS);
            ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
            ::RegCloseKey(key);
            // The empty "URL Protocol" value marks the key as a URL scheme. The size of one
            // wchar_t stores just the terminator.
            ASSERT_EQ(::RegCreateKeyExW(m_hClasses, scheme, 0, nullptr, 0, kAll, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            ::RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                             sizeof(wchar_t));
            ::RegCloseKey(key);
        }
        // From here until TearDown, this process's HKCR and HKCU handles resolve to the private
        // keys filled above.
        ASSERT_EQ(::RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hClasses), ERROR_SUCCESS);
        ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, m_hUser), ERROR_SUCCESS);
        // TearDown undoes the overrides only when this flag is set, that is, after both calls
        // succeeded.
        m_bRedirected = true;
        // The peer learns the record file's path from this variable, which the processes it starts
        // are expected to inherit.
        ASSERT_TRUE(::SetEnvironmentVariableW(L"PEER_RECORD", m_strRecord.c_str()));
    }

    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"PEER_RECORD", nullptr);
        if (m_bRedirected) {
            ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
            ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        }
        if (m_hClasses != nullptr) ::RegCloseKey(m_hClasses);
        if (m_hUser != nullptr) ::RegCloseKey(m_hUser);
        // This runs after the overrides are lifted, so HKEY_CURRENT_USER names the real hive again
        // and the test tree itself is removed.
        EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, m_strBase.c_str()), ERROR_SUCCESS);
    }

    // What the stand-in recorded, once there is something.
    std::string WaitForRecord() const { return WaitForText(m_strRecord); }

    CTempFolder m_dir{L"tarnwick-shell"};
    // Members initialise in declaration order, so m_dir exists before this path is built from it.
    std::wstring m_strRecord = m_dir.File(L"record.txt");
    std::wstring m_strBase;
    HKEY m_hClasses = nullptr;
    HKEY m_hUser = nullptr;
    bool m_bRedirected = false;
};

TEST_F(ShellTest, OpenLinkHandsAWebLinkToItsHandler)
{
    // The '&' and the still-encoded %22 check that the handler receives the link byte for byte. A
    // split at '&' or a decoding of %22 would change the recorded line.
    const std::string link = "https://127.0.0.1:1/path?a=1&b=%22x%22";
    ASSERT_TRUE(OpenLink(link));
    // The peer writes the link it received followed by a newline.
    EXPECT_EQ(WaitForRecord(), link + "\n");
}

TEST_F(ShellTest, OpenLinkRefusesWhatIsNoWebLink)
{
    // Covers the empty string, option-like text, an embedded NUL (the length of 11 keeps the "b"),
    // local and UNC paths, bare program names, other schemes, https with no host, a shell: name
    // and invalid UTF-8.
    const std::string refused[] = {
        "",
        "--help",
        "-x",
        std::string("https://a\0b", 11),
        "file:///C:/Windows/win.ini",
        "C:\\Windows\\System32\\cmd.exe",
        "cmd.exe",
        "\\\\server\\share\\setup.exe",
        "ftp://127.0.0.1/x",
        "javascript:alert(1)",
        "https:",
        "https://",
        "shell:startup",
        "\xff\xfe",
    };
    for (const std::string& link : refused) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(OpenLink(link));
    }
    ::Sleep(300);
    // ReadBytes returns "" when the file is missing, so this passes only if no refused link ever
    // reached the handler during the pause.
    EXPECT_EQ(ReadBytes(m_strRecord), "");
}

TEST_F(ShellTest, StartProgramRunsInItsWorkingFolder)
{
    // The space in the folder name checks that the working folder is passed whole.
    const std::wstring work = m_dir.File(L"work dir");
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    const std::wstring program = m_dir.File(L"pwd-writer.exe");
    // TRUE makes the copy fail if a file of that name already exists.
    ASSERT_TRUE(::CopyFileW(PeerPath().c_str(), program.c_str(), TRUE));
    ASSERT_TRUE(StartProgram(program, work));
    // The peer, started under this name, writes its current folder in UTF-8 followed by a newline.
    EXPECT_EQ(WaitForRecord(), detail::ToNative(work) + "\n");

    EXPECT_FALSE(StartProgram(m_dir.File(L"missing.exe"), work));
    EXPECT_FALSE(StartProgram(program, m_dir.File(L"no-such-folder")));
    EXPECT_FALSE(StartProgram(L"", L""));
    EXPECT_FALSE(StartProgram(work, L""));  // a folder is no program
    // A bare name is a file of the current folder, not a search.
    EXPECT_FALSE(StartProgram(L"cmd.exe", work));
    // 32768 characters is enough for the longest extended-length path.
    std::vector<wchar_t> previous(32768);
    ::GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data());
    ASSERT_TRUE(::SetCurrentDirectoryW(m_dir.Path().c_str()));
    // The first run's record is deleted so that WaitForRecord below can only see text from the
    // second start.
    ASSERT_TRUE(::DeleteFileW(m_strRecord.c_str()));
    // The current folder now holds pwd-writer.exe, so the bare name resolves there. The old folder
    // is restored before any check, so a failed expectation cannot leave the process in the temp
    // folder.
    const bool started = StartProgram(L"pwd-writer.exe", work);
    ::SetCurrentDirectoryW(previous.data());
    EXPECT_TRUE(started);
    EXPECT_EQ(WaitForRecord(), detail::ToNative(work) + "\n");
}

}  // namespace
