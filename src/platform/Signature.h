// Package signatures. POSIX: an Ed25519 signature over the SHA-512 digest of
// the package's bytes, appended to the file as a fixed trailer. Windows: the
// package's Authenticode signature, which must be by the one certificate the
// build trusts.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Trailer at the very end of a signed file (POSIX):
//   payload | 64-byte Ed25519 signature | 8 bytes "TWSIG001"
// The signature is over the 64-byte SHA-512 digest of the payload (all bytes
// before the trailer), so the file is read once, in blocks, never whole.
constexpr char kSignatureMagic[] = "TWSIG001";
constexpr size_t kSignatureMagicSize = 8;
constexpr size_t kSignatureSize = 64;
constexpr size_t kSignatureTrailerSize = kSignatureSize + kSignatureMagicSize;

enum class E_SIGNATURE {
    Valid,
    Unreadable,   // the file cannot be opened or read, or is not a regular file
    NoSignature,  // no trailer (unsigned file; Windows: no signature, or not a program at all)
    Mismatch,     // a signature that does not verify (tampered, other key or signer)
    BadKey,       // the public key (Windows: the trusted certificate) cannot be used
};

// Checks the file behind an open descriptor against a PEM public key.
// Windows: fd is a C runtime descriptor and the PEM text is that of the one
// certificate whose signatures are accepted. WinVerifyTrust checks the
// Authenticode signature (no user interface, no revocation lookup), then the
// signer's certificate must equal that certificate byte for byte. The
// certificate itself is the trust anchor: a chain that ends in a root the
// system does not know is accepted for it (and only for it), which is what
// lets a self-signed signer be pinned.
E_SIGNATURE VerifyFileSignature(int fd, const std::string& publicKeyPem);

// A package checked and prepared for running: Open opens the file once,
// copies it into a sealed in-memory file that nothing can change any more,
// verifies the signature of that copy and only then gives the file its
// execute bit. The copy's descriptor stays open (read-only, close-on-exec)
// until the object is destroyed, so the caller starts exactly the bytes that
// were checked (CProcess::Start with GetFd()), even when the name is replaced
// or the file rewritten in place meanwhile. The copy takes memory of the
// package's size while it is held.
// Windows: the copy is a file in a new folder inside this run's private
// folder (GetRunFolder), held open for reading with no sharing but reading,
// so that no one can write, rename or delete it while the object lives;
// the signature of that open file is checked, GetFd is a read-only C
// runtime descriptor of it, and CProcess::Start starts the file behind it.
// The copy and its folder are removed on destruction when nothing runs from
// them any more (RemoveRunFolder takes what is left). One thread per object.
class CVerifiedPackage {
public:
    CVerifiedPackage() = default;
    ~CVerifiedPackage();
    CVerifiedPackage(const CVerifiedPackage&) = delete;
    CVerifiedPackage& operator=(const CVerifiedPackage&) = delete;

    // True when the signature is valid and the execute bit was set (POSIX).
    bool Open(const std::wstring& path, const std::string& publicKeyPem);
    E_SIGNATURE GetResult() const { return m_nResult; }
    int GetFd() const { return m_fd; }

private:
    int m_fd = -1;
    E_SIGNATURE m_nResult = E_SIGNATURE::Unreadable;
};

// Appends the trailer to a file, signing with a PEM Ed25519 private key.
// A file that already ends in a trailer is signed again over its payload
// (the old trailer is replaced). False on any failure. Windows: always
// false; packages are signed with the Authenticode tools of the build.
bool SignFile(const std::wstring& path, const std::string& privateKeyPem);

// The signing key compiled into this build (PEM text; Windows: the PEM of
// the trusted signer's certificate).
const std::string& GetBuildSigningKey();

}  // namespace platform
