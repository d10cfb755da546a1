// Tests of package trust on Windows: Authenticode signatures made at test
// time with openssl and osslsigncode (Linux programs, run from the test
// under wine), checked against the one pinned signer certificate; and the
// checked copy of a package, held so that no one can change it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <string>

#include "platform/Folders.h"
#include "platform/Signature.h"
#include "platform/TextCodec.h"
#include "platform/win32/FileTestHelpers.h"

using namespace platform;
using namespace win32_test;

namespace {

std::string U8(const std::wstring& text) { return detail::ToNative(text); }

// Signed copies of this test program, made once for the whole suite.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is created before the wine check, so TearDownTestSuite always has one to
        // delete.
        s_pFolder = new CTempFolder();
        if (!IsWine()) {
            // The skip reason is kept and reported by SetUp for each test, since a suite-level
            // set-up cannot skip tests directly.
            s_strSkip = "the signatures are made with Linux programs, which only wine can start";
            return;
        }
        wchar_t self[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        // This test program is copied as unsigned.exe, the input to every signing in the script.
        if (n == 0 || !::CopyFileW(self, File(L"unsigned.exe").c_str(), FALSE)) {
            s_strSkip = "cannot copy this program";
            return;
        }
        // A self-signed code-signing certificate to trust, another signer,
        // and an impostor with the trusted one's name but its own key.
        const std::string script = std::string(R"(
make_cert() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=$2" \
    -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" -keyout "$1.key" -out "$1.pem"
}
make_cert trusted "Tarnwick Test Signer"
make_cert other "Tarnwick Other Signer"
make_cert impostor "Tarnwick Test Signer"
openssl x509 -in other.pem -pubkey -noout > other-public.pem
for signer in trusted other impostor; do
  osslsigncode sign -certs $signer.pem -key $signer.key -h sha256 -in unsigned.exe -out $signer.exe
done
osslsigncode sign -certs ')") + DEMO_AUTHENTICODE_CERT + "' -key '" + DEMO_AUTHENTICODE_KEY +
                                   "' -h sha256 -in unsigned.exe -out demo.exe\n";
        // The script runs in the suite folder, so every .pem, .key and signed .exe it makes lands
        // beside unsigned.exe. Its log is read only to explain a failure.
        const int status = RunLinuxScript(s_pFolder->Path(), script);
        if (status != 0) {
            s_strSkip = "openssl or osslsigncode failed (status " + std::to_string(status) +
                        "): " + ReadBytes(File(L"script.log"));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pFolder;
        s_pFolder = nullptr;
        RemoveRunFolder();
    }
    void SetUp() override
    {
        // GTEST_SKIP here ends SetUp and the test body is never run.
        if (!s_strSkip.empty()) GTEST_SKIP() << s_strSkip;
    }

    static std::wstring File(const std::wstring& name) { return s_pFolder->File(name); }
    static std::string Pem(const wchar_t* name) { return ReadBytes(File(name)); }

    static CTempFolder* s_pFolder;
    static std::string s_strSkip;
};

CTempFolder* SignatureTest::s_pFolder = nullptr;
std::string SignatureTest::s_strSkip;

E_SIGNATURE Verify(const std::wstring& path, const std::string& pem)
{
    // A file that cannot be opened yields Unreadable without calling VerifyFileSignature. The
    // descriptor is closed whatever the result.
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return E_SIGNATURE::Unreadable;
    const E_SIGNATURE result = VerifyFileSignature(fd, pem);
    ::_close(fd);
    return result;
}

// Offset of the first byte of the code section of a PE image.
size_t CodeOffset(const std::string& image)
{
    uint32_t pe = 0;
    uint16_t sections = 0, optional = 0;
    // This follows the PE layout. The DWORD at 0x3c is the offset of the "PE\0\0" signature,
    // NumberOfSections sits 6 bytes after it and SizeOfOptionalHeader 20 bytes after it.
    std::memcpy(&pe, &image[0x3c], 4);
    std::memcpy(&sections, &image[pe + 6], 2);
    std::memcpy(&optional, &image[pe + 20], 2);
    for (uint16_t i = 0; i < sections; ++i) {
        // Section headers follow the 24 bytes of signature and file header plus the optional
        // header, 40 bytes each. With pe 0x80 and optional 240, the first header is at 0x188 and
        // the second at 0x1b0.
        const size_t header = pe + 24 + optional + 40u * i;
        if (image.compare(header, 5, ".text") == 0) {
            uint32_t raw = 0;
            // PointerToRawData, the file offset of the section's bytes, is at offset 20 of the
            // header.
            std::memcpy(&raw, &image[header + 20], 4);
            return raw;
        }
    }
    // Zero means no section name begins with ".text"; the test asserts against it.
    return 0;
}

const char* Name(E_SIGNATURE result)
{
    switch (result) {
    case E_SIGNATURE::Valid: return "Valid";
    case E_SIGNATURE::Unreadable: return "Unreadable";
    case E_SIGNATURE::NoSignature: return "NoSignature";
    case E_SIGNATURE::Mismatch: return "Mismatch";
    case E_SIGNATURE::BadKey: return "BadKey";
    }
    return "?";
}

TEST_F(SignatureTest, OnlyAnIntactSignatureOfThePinnedCertificateIsValid)
{
    const std::string signedImage = ReadBytes(File(L"trusted.exe"));
    const size_t code = CodeOffset(signedImage);
    ASSERT_GT(code, 0u);
    std::string tampered = signedImage;
    // Flipping the low bit of a byte 0x100 into the code changes content that the signature's hash
    // covers, while the signature itself stays untouched.
    tampered[code + 0x100] ^= 0x01;
    ASSERT_TRUE(WriteBytes(File(L"tampered.exe"), tampered));
    // Dropping the last 100 bytes cuts into the signature, which sits at the end of the signed
    // file.
    ASSERT_TRUE(WriteBytes(File(L"cut.exe"), signedImage.substr(0, signedImage.size() - 100)));
    ASSERT_TRUE(WriteBytes(File(L"half.exe"), signedImage.substr(0, signedImage.size() / 2)));
    ASSERT_TRUE(WriteBytes(File(L"text.txt"), "MZ is not enough to be a program\n"));
    ASSERT_TRUE(WriteBytes(File(L"empty.exe"), ""));
    const std::string trusted = Pem(L"trusted.pem");
    // Cases marked with kNotValid only require that the result is not Valid, so the exact code
    // returned for a broken file is left open.
    const int kNotValid = -1;  // any result but Valid
    struct {
        const wchar_t* file;
        std::string pem;
        int expected;
        const char* why;
    } const cases[] = {
        {L"trusted.exe", trusted, int(E_SIGNATURE::Valid), "signed by the pinned certificate"},
        {L"unsigned.exe", trusted, int(E_SIGNATURE::NoSignature), "unsigned"},
        {L"tampered.exe", trusted, int(E_SIGNATURE::Mismatch), "one byte of code changed"},
        {L"other.exe", trusted, int(E_SIGNATURE::Mismatch), "another signer"},
        {L"impostor.exe", trusted, int(E_SIGNATURE::Mismatch), "the pinned one's name, another key"},
        {L"trusted.exe", Pem(L"other.pem"), int(E_SIGNATURE::Mismatch), "another certificate pinned"},
        {L"cut.exe", trusted, kNotValid, "the signature cut short"},
        {L"half.exe", trusted, kNotValid, "the file cut in half"},
        {L"text.txt", trusted, kNotValid, "not a program"},
        {L"empty.exe", trusted, kNotValid, "empty"},
        {L"trusted.exe", "-----BEGIN CERTIFICATE-----\nnope\n-----END CERTIFICATE-----\n",
         int(E_SIGNATURE::BadKey), "a certificate that is no base64"},
        {L"trusted.exe", Pem(L"other-public.pem"), int(E_SIGNATURE::BadKey), "a public key, no certificate"},
        {L"trusted.exe", "", int(E_SIGNATURE::BadKey), "no text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const E_SIGNATURE result = Verify(File(c.file), c.pem);
        if (c.expected == kNotValid) {
            EXPECT_NE(result, E_SIGNATURE::Valid);
        } else {
            // Comparing names makes a failing case print readable results. A value outside the
            // enum maps to "?".
            EXPECT_EQ(Name(result), Name(E_SIGNATURE(c.expected)));
        }
    }
}

TEST_F(SignatureTest, DescriptorsThatCannotBeReadAreUnreadable)
{
    const std::string trusted = Pem(L"trusted.pem");
    // A descriptor of -1 is passed directly, bypassing Verify's own open check.
    EXPECT_EQ(VerifyFileSignature(-1, trusted), E_SIGNATURE::Unreadable);
    // The file exists but was opened write-only, so reading through this descriptor fails.
    const int writeOnly = ::_wopen(File(L"write-only.exe").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
    ASSERT_GE(writeOnly, 0);
    EXPECT_EQ(VerifyFileSignature(writeOnly, trusted), E_SIGNATURE::Unreadable);
    ::_close(writeOnly);
}

// What the build signs with tools/keys is what the build's key accepts.
TEST_F(SignatureTest, BuildKeyAcceptsTheDemoCertificateOnly)
{
    EXPECT_EQ(Verify(File(L"demo.exe"), GetBuildSigningKey()), E_SIGNATURE::Valid);
    EXPECT_EQ(Verify(File(L"trusted.exe"), GetBuildSigningKey()), E_SIGNATURE::Mismatch);
    // SignFile is expected to refuse signing with the test's own trusted key.
    EXPECT_FALSE(SignFile(File(L"unsigned.exe"), Pem(L"trusted.key")));
}

std::wstring PathBehind(int fd)
{
    wchar_t path[1024];
    const DWORD n = ::GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), path, 1024,
                                                FILE_NAME_NORMALIZED);
    // The call returns the length without the terminator, or a larger required size when 1024 is
    // too small. Only a length that fits is kept; otherwise the result is empty.
    std::wstring result(path, n < 1024 ? n : 0);
    // The "\\?\" prefix is stripped so the path compares with GetRunFolder. For example,
    // "\\?\C:\run\x\package.exe" becomes "C:\run\x\package.exe".
    return result.compare(0, 4, L"\\\\?\\") == 0 ? result.substr(4) : result;
}

std::string BytesBehind(int fd)
{
    HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    std::string data;
    char buffer[65536];
    OVERLAPPED at{};
    DWORD got = 0;
    // Each read states its offset explicitly, starting at 0, so the bytes are read from the file's
    // start wherever the descriptor's position stands.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, &at) && got > 0) {
        data.append(buffer, got);
        at = OVERLAPPED{};
        at.Offset = static_cast<DWORD>(data.size());
    }
    return data;
}

bool SamePathIgnoringCase(std::wstring a, std::wstring b)
{
    // The comparison is ordinal and case-insensitive rather than locale-aware. -1 lengths mean
    // both strings end at their terminator.
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST_F(SignatureTest, PackageIsCheckedAndHeldInAPrivateCopy)
{
    const std::wstring original = File(L"package.exe");
    const std::string checked = ReadBytes(File(L"trusted.exe"));
    ASSERT_TRUE(WriteBytes(original, checked));
    std::wstring copy;
    {
        CVerifiedPackage package;
        ASSERT_TRUE(package.Open(original, Pem(L"trusted.pem")));
        EXPECT_EQ(package.GetResult(), E_SIGNATURE::Valid);
        ASSERT_GE(package.GetFd(), 0);
        copy = PathBehind(package.GetFd());
        const std::wstring run = GetRunFolder();
        // Only the copy's leading part is compared, so the copy must lie somewhere under the run
        // folder.
        EXPECT_TRUE(SamePathIgnoringCase(copy.substr(0, run.size()), run)) << U8(copy) << " not in " << U8(run);
        EXPECT_EQ(copy.substr(copy.rfind(L'\\') + 1), L"package.exe");
        std::string who;
        EXPECT_TRUE(OnlyThisUserAllowed(copy, who)) << who;

        // No one may write, delete or rename the copy while it is held...
        HANDLE writer = ::CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        // Even a request that grants every kind of sharing must fail while the package holds the
        // copy.
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
        EXPECT_FALSE(::DeleteFileW(copy.c_str()));
        EXPECT_FALSE(::MoveFileW(copy.c_str(), (copy + L".moved").c_str()));
        // ...and replacing the original changes nothing behind the descriptor.
        ASSERT_TRUE(::CopyFileW(File(L"other.exe").c_str(), original.c_str(), FALSE));
        // The original now holds other.exe's bytes. Equal bytes here show that the descriptor
        // refers to the private copy, not to the original.
        EXPECT_TRUE(BytesBehind(package.GetFd()) == checked);

        // The held copy can be started, as a process is started from it.
        std::wstring commandLine = L"\"" + copy + L"\" --gtest_filter=-*";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                     nullptr, nullptr, &startup, &process))
            << ::GetLastError();
        EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        // Starting at 1 makes a failed GetExitCodeProcess fail the check too.
        DWORD exitCode = 1;
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // The copy and its folder go with the object.
    EXPECT_EQ(::GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES);
    // The folder that held the copy is expected to be gone with it.
    EXPECT_EQ(::GetFileAttributesW(copy.substr(0, copy.rfind(L'\\')).c_str()), INVALID_FILE_ATTRIBUTES);
}

size_t EntriesIn(const std::wstring& folder)
{
    size_t count = 0;
    WIN32_FIND_DATAW entry;
    // The pattern is appended directly, so the folder must end in a separator: "C:\run\" gives
    // "C:\run\*". A missing folder counts as 0 entries.
    HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..") ++count;
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return count;
}

TEST_F(SignatureTest, RefusedPackageLeavesNothingHeld)
{
    const std::wstring run = GetRunFolder();
    ASSERT_FALSE(run.empty());
    // Each refused Open must leave the run folder with exactly this many entries.
    const size_t before = EntriesIn(run);
    struct {
        const wchar_t* file;
        std::string pem;
        E_SIGNATURE expected;
    } const cases[] = {
        {L"other.exe", Pem(L"trusted.pem"), E_SIGNATURE::Mismatch},
        {L"unsigned.exe", Pem(L"trusted.pem"), E_SIGNATURE::NoSignature},
        {L"trusted.exe", GetBuildSigningKey(), E_SIGNATURE::Mismatch},
        {L"missing.exe", Pem(L"trusted.pem"), E_SIGNATURE::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.file));
        CVerifiedPackage package;
        EXPECT_FALSE(package.Open(File(c.file), c.pem));
        EXPECT_EQ(Name(package.GetResult()), Name(c.expected));
        EXPECT_EQ(package.GetFd(), -1);
        EXPECT_EQ(EntriesIn(run), before);
    }
    // One object may be opened again: the earlier copy is let go.
    CVerifiedPackage package;
    ASSERT_TRUE(package.Open(File(L"demo.exe"), GetBuildSigningKey()));
    const std::wstring first = PathBehind(package.GetFd());
    // Opening again with a new file replaces the held copy, and the first copy's file must be
    // gone.
    ASSERT_TRUE(package.Open(File(L"trusted.exe"), Pem(L"trusted.pem")));
    EXPECT_EQ(::GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
    // A failed reopen releases the copy that was held, leaving no descriptor and no extra entry.
    EXPECT_FALSE(package.Open(File(L"other.exe"), Pem(L"trusted.pem")));
    EXPECT_EQ(package.GetFd(), -1);
    EXPECT_EQ(EntriesIn(run), before);
}

}  // namespace
