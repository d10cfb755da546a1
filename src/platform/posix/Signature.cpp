// Package signatures with OpenSSL: the SHA-512 digest of the payload read in
// blocks, an Ed25519 signature over it, and the trailer at the file's end.
#include "platform/Signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {

struct EvpKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct EvpMdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

KeyPtr ReadKey(const std::string& pem, bool isPrivate)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    KeyPtr key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// Repeats a positioned read or write until all `len` bytes are done: a short
// transfer continues, EINTR retries, an error or end of file fails.
template <typename Byte, typename Io>
bool TransferAt(Io io, int fd, Byte* buf, size_t len, off_t offset)
{
    while (len > 0) {
        const ssize_t r = io(fd, buf, len, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buf += r;
        len -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

bool ReadAt(int fd, uint8_t* buf, size_t len, off_t offset)
{
    return TransferAt(pread, fd, buf, len, offset);
}

bool WriteAt(int fd, const uint8_t* buf, size_t len, off_t offset)
{
    return TransferAt(pwrite, fd, buf, len, offset);
}

// SHA-512 of the first `size` bytes of the file, read in 1 MiB blocks.
bool DigestPayload(int fd, uint64_t size, uint8_t digest[64])
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) return false;
    std::vector<uint8_t> block(1 << 20);
    uint64_t done = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
        if (!ReadAt(fd, block.data(), want, static_cast<off_t>(done))) return false;
        if (EVP_DigestUpdate(ctx.get(), block.data(), want) != 1) return false;
        done += want;
    }
    unsigned int len = 0;
    return EVP_DigestFinal_ex(ctx.get(), digest, &len) == 1 && len == 64;
}

// A sealed in-memory copy of the regular file behind fd, opened read-only:
// once sealed, no process can change its bytes, so what is checked is
// exactly what runs even if the file on disk is rewritten in place. The
// writable descriptor is closed before the copy is handed out, because a
// file open for writing cannot be executed. -1 on any failure.
int SealedCopy(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    int copy = -1;
#ifdef MFD_EXEC
    // Kernels that know the flag want executable copies asked for by name.
    copy = memfd_create("tarnwick-package", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
#endif
    if (copy < 0) copy = memfd_create("tarnwick-package", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (copy < 0) return -1;
    std::vector<uint8_t> block(1 << 20);
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        const ssize_t r = pread(fd, block.data(), block.size(), offset);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ok = false;
            break;
        }
        if (r == 0) break;
        if (!WriteAt(copy, block.data(), static_cast<size_t>(r), offset)) {
            ok = false;
            break;
        }
        offset += r;
    }
    ok = ok && fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    int readOnly = -1;
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(copy);
        readOnly = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    }
    close(copy);
    return readOnly;
}

bool HasTrailer(int fd, uint64_t size)
{
    if (size < kSignatureTrailerSize) return false;
    uint8_t magic[kSignatureMagicSize];
    if (!ReadAt(fd, magic, sizeof(magic), static_cast<off_t>(size - kSignatureMagicSize))) return false;
    return std::memcmp(magic, kSignatureMagic, kSignatureMagicSize) == 0;
}

}  // namespace

E_SIGNATURE VerifyFileSignature(int fd, const std::string& publicKeyPem)
{
    KeyPtr key = ReadKey(publicKeyPem, false);
    if (!key) return E_SIGNATURE::BadKey;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return E_SIGNATURE::Unreadable;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (!HasTrailer(fd, size)) return E_SIGNATURE::NoSignature;
    const uint64_t payload = size - kSignatureTrailerSize;
    uint8_t signature[kSignatureSize];
    if (!ReadAt(fd, signature, sizeof(signature), static_cast<off_t>(payload)))
        return E_SIGNATURE::Unreadable;
    uint8_t digest[64];
    if (!DigestPayload(fd, payload, digest)) return E_SIGNATURE::Unreadable;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return E_SIGNATURE::BadKey;
    const int ok = EVP_DigestVerify(ctx.get(), signature, sizeof(signature), digest, sizeof(digest));
    return ok == 1 ? E_SIGNATURE::Valid : E_SIGNATURE::Mismatch;
}

CVerifiedPackage::~CVerifiedPackage()
{
    if (m_fd >= 0) close(m_fd);
}

bool CVerifiedPackage::Open(const std::wstring& path, const std::string& publicKeyPem)
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_nResult = E_SIGNATURE::Unreadable;
    const std::string native = detail::ToNative(path);
    if (native.empty()) return false;
    // O_NOFOLLOW: the package itself, not whatever a link in its place names.
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The check reads the sealed copy, and the copy is what is started.
    const int sealed = SealedCopy(fd);
    m_nResult = sealed >= 0 ? VerifyFileSignature(sealed, publicKeyPem) : E_SIGNATURE::Unreadable;
    // The file itself gets its execute bit, as a checked package should.
    const bool ok = m_nResult == E_SIGNATURE::Valid && MakeExecutable(fd);
    close(fd);
    if (!ok) {
        if (sealed >= 0) close(sealed);
        if (m_nResult == E_SIGNATURE::Valid) m_nResult = E_SIGNATURE::Unreadable;
        return false;
    }
    m_fd = sealed;
    return true;
}

bool SignFile(const std::wstring& path, const std::string& privateKeyPem)
{
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) return false;
    const std::string native = detail::ToNative(path);
    if (native.empty()) return false;
    const int fd = open(native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        const uint64_t payload = HasTrailer(fd, size) ? size - kSignatureTrailerSize : size;
        uint8_t digest[64];
        uint8_t trailer[kSignatureTrailerSize];
        size_t sigLen = kSignatureSize;
        MdCtxPtr ctx(EVP_MD_CTX_new());
        ok = DigestPayload(fd, payload, digest) && ctx &&
             EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
             EVP_DigestSign(ctx.get(), trailer, &sigLen, digest, sizeof(digest)) == 1 &&
             sigLen == kSignatureSize;
        if (ok) {
            std::memcpy(trailer + kSignatureSize, kSignatureMagic, kSignatureMagicSize);
            ok = WriteAt(fd, trailer, sizeof(trailer), static_cast<off_t>(payload)) &&
                 ftruncate(fd, static_cast<off_t>(payload + kSignatureTrailerSize)) == 0;
        }
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace platform
