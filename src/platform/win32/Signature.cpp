// Package trust on Windows: the Authenticode signature checked by
// WinVerifyTrust, the signer's certificate pinned to the one the build
// trusts, and the checked copy of a package held where no one else can
// change it.
#include "platform/Signature.h"

#include "platform/SystemHeaders.h"

#include <fcntl.h>
#include <io.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/Folders.h"
#include "platform/win32/FileSecurity.h"
#include "platform/win32/SystemPath.h"

namespace platform {

namespace {

// The DER bytes of the PEM certificate; false when the text holds none.
bool DecodeCertificate(const std::string& pem, std::vector<BYTE>& der)
{
    DWORD size = 0;
    if (pem.empty() || !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                               CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return false;
    }
    der.resize(size);
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                &size, nullptr, nullptr)) {
        return false;
    }
    der.resize(size);
    // Some base64 is not yet a certificate (a public key, say).
    PCCERT_CONTEXT certificate =
        ::CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size);
    if (certificate == nullptr) {
        return false;
    }
    ::CertFreeCertificateContext(certificate);
    return true;
}

std::wstring FinalPath(HANDLE file)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            return std::wstring();
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        buffer.resize(n + 1);
    }
}

// A regular file that can be read through this handle.
bool IsReadableFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    char byte = 0;
    DWORD got = 0;
    OVERLAPPED start{};
    return ::ReadFile(file, &byte, 1, &got, &start) || ::GetLastError() == ERROR_HANDLE_EOF;
}

// Whether the signer WinVerifyTrust found is the pinned certificate. When
// the system did not trust the chain, the digest and the signature must
// still have passed their own steps: only the chain's end is let go.
bool SignerIsPinned(HANDLE stateData, const std::vector<BYTE>& pinned, bool chainTrusted)
{
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr) {
        return false;
    }
    if (!chainTrusted) {
        if (provider->padwTrustStepErrors == nullptr ||
            provider->cdwTrustStepErrors <= TRUSTERROR_STEP_FINAL_SIGPROV ||
            provider->padwTrustStepErrors[TRUSTERROR_STEP_FINAL_OBJPROV] != 0 ||
            provider->padwTrustStepErrors[TRUSTERROR_STEP_FINAL_SIGPROV] != 0) {
            return false;
        }
    }
    CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->csCertChain < 1 || signer->pasCertChain == nullptr ||
        signer->pasCertChain[0].pCert == nullptr) {
        return false;
    }
    const CERT_CONTEXT* leaf = signer->pasCertChain[0].pCert;
    return leaf->cbCertEncoded == pinned.size() &&
           std::memcmp(leaf->pbCertEncoded, pinned.data(), pinned.size()) == 0;
}

E_SIGNATURE VerifyHandle(HANDLE file, const std::vector<BYTE>& pinned)
{
    // The path is only what the providers show; the bytes come from hFile.
    std::wstring path = FinalPath(file);
    if (path.empty()) {
        path = L"package";
    }
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    E_SIGNATURE result = E_SIGNATURE::Mismatch;
    switch (status) {
    case ERROR_SUCCESS:
        result = SignerIsPinned(data.hWVTStateData, pinned, true) ? E_SIGNATURE::Valid : E_SIGNATURE::Mismatch;
        break;
    // A self-signed signer, or one whose chain ends at an authority the
    // system does not know: the pinned certificate is the anchor, so this
    // passes for it alone.
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
        result = SignerIsPinned(data.hWVTStateData, pinned, false) ? E_SIGNATURE::Valid : E_SIGNATURE::Mismatch;
        break;
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
        result = E_SIGNATURE::NoSignature;
        break;
    default:
        // A bad digest, another signer's broken signature, an expired or
        // misused certificate, a cut file: all refused alike.
        result = E_SIGNATURE::Mismatch;
        break;
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

// Prefix of the folder each checked copy gets inside the run folder.
constexpr wchar_t kCopyFolderPrefix[] = L"package-";

// Removes a checked copy and the folder made for it; a copy something still
// runs from stays (the run folder's removal tries again).
void RemoveCopy(const std::wstring& copy)
{
    if (copy.empty()) {
        return;
    }
    ::DeleteFileW(copy.c_str());
    const std::wstring folder = win32::ParentOf(copy);
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash != std::wstring::npos && folder.compare(slash + 1, wcslen(kCopyFolderPrefix), kCopyFolderPrefix) == 0) {
        ::RemoveDirectoryW(folder.c_str());
    }
}

// Copies everything from `in` to `out`; false on any failure.
bool CopyAll(HANDLE in, HANDLE out)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        DWORD written = 0;
        if (!::WriteFile(out, buffer.data(), got, &written, nullptr) || written != got) {
            return false;
        }
    }
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& first, HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION second{};
    return ::GetFileInformationByHandle(file, &second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Copies the package into a new folder of this run and opens the copy for
// reading, shared for reading only. Null when any step fails; `copy` then
// names what is to be removed.
HANDLE MakeHeldCopy(HANDLE source, const std::wstring& fileName, std::wstring& copy)
{
    const std::wstring runFolder = GetRunFolder();
    win32::CPrivateSecurity security;
    if (runFolder.empty() || security.Get() == nullptr) {
        return nullptr;
    }
    static std::mt19937_64 s_random{std::random_device{}()};
    std::wstring folder;
    for (int attempt = 0; attempt < 16 && folder.empty(); ++attempt) {
        wchar_t name[32];
        swprintf(name, sizeof(name) / sizeof(name[0]), L"%ls%012llx", kCopyFolderPrefix,
                 static_cast<unsigned long long>(s_random() & 0xffffffffffffULL));
        std::wstring candidate;
        if (win32::ToSystemPath(runFolder + name, candidate) && ::CreateDirectoryW(candidate.c_str(), security.Get())) {
            folder = candidate;
        }
    }
    if (folder.empty()) {
        return nullptr;
    }
    copy = folder + L"\\" + fileName;
    win32::CHandle writer(::CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ, security.Get(), CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION written{};
    if (!writer.IsValid() || !CopyAll(source, writer.Get()) || !::GetFileInformationByHandle(writer.Get(), &written)) {
        return nullptr;
    }
    // The writer must be closed before the reader can shut every writer out
    // (and before the copy can be started). Between the two opens only this
    // user's own processes could reach the private folder, and what they
    // might have changed is caught: the signature is verified through the
    // reader, and the reader must be the file written.
    writer.Reset();
    win32::CHandle reader(::CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!reader.IsValid() || !SameFile(written, reader.Get())) {
        return nullptr;
    }
    return reader.Release();
}

}  // namespace

E_SIGNATURE VerifyFileSignature(int fd, const std::string& publicKeyPem)
{
    std::vector<BYTE> pinned;
    if (!DecodeCertificate(publicKeyPem, pinned)) {
        return E_SIGNATURE::BadKey;
    }
    if (fd < 0) {
        return E_SIGNATURE::Unreadable;
    }
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1 || !IsReadableFile(reinterpret_cast<HANDLE>(handle))) {
        return E_SIGNATURE::Unreadable;
    }
    return VerifyHandle(reinterpret_cast<HANDLE>(handle), pinned);
}

CVerifiedPackage::~CVerifiedPackage()
{
    if (m_fd >= 0) {
        const std::wstring copy = FinalPath(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd)));
        ::_close(m_fd);
        RemoveCopy(copy);
    }
}

bool CVerifiedPackage::Open(const std::wstring& path, const std::string& publicKeyPem)
{
    if (m_fd >= 0) {
        const std::wstring copy = FinalPath(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd)));
        ::_close(m_fd);
        RemoveCopy(copy);
    }
    m_fd = -1;
    m_nResult = E_SIGNATURE::Unreadable;
    std::wstring native;
    if (!win32::ToSystemPath(path, native)) {
        return false;
    }
    // The package itself, not whatever a link in its place leads to.
    win32::CHandle source(::CreateFileW(native.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                        nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!source.IsValid() || ::GetFileType(source.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(source.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    const size_t slash = native.find_last_of(L"\\/");
    const std::wstring fileName = slash == std::wstring::npos ? native : native.substr(slash + 1);
    std::wstring copy;
    HANDLE held = MakeHeldCopy(source.Get(), fileName, copy);
    source.Reset();
    const int fd = held != nullptr ? ::_open_osfhandle(reinterpret_cast<intptr_t>(held), _O_RDONLY | _O_BINARY) : -1;
    if (fd < 0) {
        if (held != nullptr) {
            ::CloseHandle(held);
        }
        RemoveCopy(copy);
        return false;
    }
    m_nResult = VerifyFileSignature(fd, publicKeyPem);
    if (m_nResult != E_SIGNATURE::Valid) {
        ::_close(fd);
        RemoveCopy(copy);
        return false;
    }
    m_fd = fd;
    return true;
}

bool SignFile(const std::wstring&, const std::string&)
{
    // Packages are signed with Authenticode (osslsigncode) by the build.
    return false;
}

}  // namespace platform
