// The install tests' system part on Windows: the temp folder moved into the
// test root, the registry redirected in this process (or, for what the
// sample setups write, the private wine prefix's own HKLM), process states
// through process handles, and Authenticode signatures of another signer
// made on the Linux side of wine.
#include "install/InstallTestSystem.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/TextHelpers.h"
#include "install/InstallTestSupport.h"
#include "platform/Registry.h"
#include "platform/SystemHeaders.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"
#include "support/win32/LinuxCommand.h"
#include "support/win32/LinuxPath.h"
#include "support/win32/RegistryShadow.h"

namespace installtest {

namespace {

// The keys the sample setups write under HKLM: the framework's release (both
// views; the framework's parents are made by the setup too, so they go when
// empty) and the product's uninstall entry.
struct _tagSetupKey {
    const wchar_t* key;
    int parentsToRemove;  // empty parents the setup made along with the key
};
const _tagSetupKey kSetupKeys[] = {
    {L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", 3},
    {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5C7A2E94-0D3B-4F81-B6E2-7A19C4D05B38}_is1", 0},
};

CRegistryShadow g_shadow;
bool g_bSetupKeysUsed = false;

// Deletes a key of the real HKLM when it holds neither keys nor values.
void RemoveIfEmpty(const std::wstring& key, REGSAM view)
{
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, platform::KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 1, values = 1;
    const bool empty = ::RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    ::RegCloseKey(handle);
    if (empty) ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
}

// Removes the sample setups' keys from the real HKLM; false when one is
// still there afterwards.
bool RemoveSetupKeys()
{
    bool ok = true;
    for (const _tagSetupKey& entry : kSetupKeys) {
        for (uint32_t view : {platform::KEY_WOW64_64KEY, platform::KEY_WOW64_32KEY}) {
            const uint32_t access = platform::KEY_ALL_ACCESS | view;
            platform::CRegistryStore::DeleteKey(platform::E_HIVE::LocalMachine, entry.key, access);
            ok = ok && !platform::CRegistryStore::KeyExists(platform::E_HIVE::LocalMachine, entry.key, access);
            std::wstring parent = entry.key;
            for (int i = 0; i < entry.parentsToRemove; ++i) {
                parent.erase(parent.rfind(L'\\'));
                RemoveIfEmpty(parent, view);
            }
        }
    }
    return ok;
}

std::wstring FullPath(const std::string& path)
{
    const std::wstring wide = Utf8ToWide(path);
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    return n > 0 && n < buffer.size() ? std::wstring(buffer.data(), n) : wide;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

namespace detail {

std::string MakeRoot()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return std::string();
    const std::wstring base = std::wstring(temp, n) + L"tw-install-test-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring candidate = base + L"-" + std::to_wstring(attempt);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) return WideToUtf8(candidate);
    }
    return std::string();
}

bool RedirectFolders(const std::string& root, CScopedEnvList& env)
{
    // GetTempPathW reads TMP first, then TEMP; the run folder is made there.
    const std::string temp = root + "\\tmp";
    if (!::CreateDirectoryW(Utf8ToWide(temp).c_str(), nullptr)) return false;
    env.Set("TMP", temp);
    env.Set("TEMP", temp);
    return true;
}

void ResetRegistry()
{
    EXPECT_TRUE(g_shadow.Stop());
    if (g_bSetupKeysUsed) {
        EXPECT_TRUE(RemoveSetupKeys());
    }
    g_bSetupKeysUsed = false;
}

std::string SamplePath(const std::string& buildFolder, const std::string& fileName)
{
    // The build folder is a Linux path, seen through wine's drive Z:.
    return FromLinuxPath(buildFolder) + "\\" + fileName;
}

}  // namespace detail

void FreshRegistry() { ASSERT_TRUE(g_shadow.Start()) << "cannot redirect the registry"; }

std::string RegistrySharedWithSetups()
{
    EXPECT_TRUE(g_shadow.Stop());
    // The setups write the machine's HKLM, which a child cannot be kept
    // from: only the prefix tools/windows/wine-env.sh made for this run
    // (TARNWICK_WINE_LOGS names its log folder) is private to the run, so
    // its keys are the run's to write and remove.
    if (!RunningUnderWine() || !GetTestEnv("TARNWICK_WINE_LOGS"))
        return "the sample setups write the machine's HKLM: run only in the private wine prefix of "
               "tools/windows/wine-env.sh";
    g_bSetupKeysUsed = true;
    if (!RemoveSetupKeys()) return "cannot remove the sample setups' keys from HKLM";
    return std::string();
}

bool CopyTestFile(const std::string& from, const std::string& to)
{
    return ::CopyFileW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(), FALSE) != FALSE;
}

bool IsRunnableProgram(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    return ReadFileBytes(path).compare(0, 2, "MZ") == 0;
}

std::string LeftoverOfRefusedPackage(const std::string& package)
{
    // Each checked copy is held in a folder of its own in the run folder.
    const std::wstring run = Utf8ToWide(RunFolder());
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((run + L"*").c_str(), &entry);
    std::string leftover;
    if (find == INVALID_HANDLE_VALUE) return leftover;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            leftover = "a copy of " + package + " held in " + WideToUtf8(run + name);
    } while (leftover.empty() && ::FindNextFileW(find, &entry));
    ::FindClose(find);
    return leftover;
}

bool IsCheckedCopyImage(const std::string& image, const std::string& package)
{
    const std::wstring started = FullPath(image);
    const std::wstring original = FullPath(package);
    const std::wstring run = FullPath(RunFolder());
    const auto fileName = [](const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); };
    return !SameTextIgnoringCase(started, original) && started.size() > run.size() &&
           SameTextIgnoringCase(started.substr(0, run.size()), run) &&
           SameTextIgnoringCase(fileName(started), fileName(original));
}

std::string SignByAnotherSigner(const std::string& unsignedProgram, const std::string& out)
{
    const std::string folder = ToLinuxPath(NewFolder("signer"));
    const std::string in = ToLinuxPath(unsignedProgram);
    const std::string target = ToLinuxPath(out);
    if (folder.empty() || in.empty() || target.empty()) return "not running under wine";
    const std::string key = LinuxShellQuote(folder + "/other.key");
    const std::string cert = LinuxShellQuote(folder + "/other.pem");
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Tarnwick Other Signer' "
        "-addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature -keyout " + key + " -out " +
        cert + " && osslsigncode sign -certs " + cert + " -key " + key + " -h sha256 -in " +
        LinuxShellQuote(in) + " -out " + LinuxShellQuote(target);
    std::string output;
    const int status = RunLinuxCommand(command, 120000, &output);
    if (status != 0) return "openssl or osslsigncode failed (" + std::to_string(status) + "): " + output;
    return std::string();
}

// Characters cmd.exe and command-line splitting would act on; a Windows
// file name holds no quote, and the folder ends in a backslash, which must
// not escape the quote after it.
std::string TrickyPackageName() { return "qorvex & echo x ^& touch pwned & %TEMP% 'x' `touch pwned2`.exe"; }
std::string TrickyFolderName() { return "Pro & gram %PATH% ^ touch pwned3; $(x)\\"; }

bool StartProductStandIn(CChildProcess& product, const std::string& exe)
{
    if (!CopyTestFile(detail::SamplePath(SAMPLE_SETUP_DIR, SAMPLE_PRODUCT_PROGRAM), exe) ||
        !product.Start({exe, "--sleep", "60"}))
        return false;
    const std::wstring expected = FullPath(exe);
    return WaitUntil([&] {
        HANDLE process =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(product.Pid()));
        if (process == nullptr) return false;
        wchar_t image[32768];
        DWORD size = 32768;
        const bool ok = ::QueryFullProcessImageNameW(process, 0, image, &size) != FALSE;
        ::CloseHandle(process);
        return ok && SameTextIgnoringCase(std::wstring(image, size), expected);
    });
}

// The stand-in has no window to be asked to close: KillProcessByName ends it
// with TerminateProcess and this code.
int EndedByNameStatus() { return 1; }

unsigned long OwnUserNumber()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    BYTE buffer[512];
    DWORD size = 0;
    unsigned long number = 0;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
        PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
        const UCHAR count = *::GetSidSubAuthorityCount(sid);
        if (count > 0) number = *::GetSidSubAuthority(sid, count - 1);
    }
    ::CloseHandle(token);
    return number;
}

unsigned long OwnProcessNumber() { return ::GetCurrentProcessId(); }

char ProcessState(pid_t pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return 0;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running ? 'R' : 'Z';
}

}  // namespace installtest
