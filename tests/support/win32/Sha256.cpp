// SHA-256 through the system's CNG (BCrypt) hash provider.
#include "support/Sha256.h"

#include "platform/SystemHeaders.h"

#include <bcrypt.h>

namespace {

// Opened once and kept: the provider is shared by every hash of the process.
BCRYPT_ALG_HANDLE Sha256Provider()
{
    static const BCRYPT_ALG_HANDLE s_hProvider = [] {
        BCRYPT_ALG_HANDLE hProvider = nullptr;
        // BCrypt returns an NTSTATUS, and zero or above counts as success here; on failure the
        // null handle is kept for the whole process, so every later hash fails too.
        return BCryptOpenAlgorithmProvider(&hProvider, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 ? hProvider
                                                                                               : nullptr;
    }();
    return s_hProvider;
}

}  // namespace

struct CSha256::_tagState {
    BCRYPT_HASH_HANDLE hHash = nullptr;
    // Once false it stays false: Update and Finish check it before calling BCrypt, so one failed
    // step makes every later call return false.
    bool bOk = false;
};

CSha256::CSha256() : m_pState(std::make_unique<_tagState>())
{
    const BCRYPT_ALG_HANDLE hProvider = Sha256Provider();
    m_pState->bOk =
        hProvider != nullptr && BCryptCreateHash(hProvider, &m_pState->hHash, nullptr, 0, nullptr, 0, 0) >= 0;
}

CSha256::~CSha256()
{
    // Only the hash is destroyed; the shared provider from Sha256Provider is kept.
    if (m_pState->hHash) BCryptDestroyHash(m_pState->hHash);
}

bool CSha256::Update(const void* data, size_t length)
{
    const UCHAR* pBytes = static_cast<const UCHAR*>(data);
    while (m_pState->bOk && length > 0) {
        // BCrypt takes ULONG lengths, so data goes in chunks of at most 2^30 bytes; 3 GiB becomes
        // three calls of 1 GiB each.
        const ULONG nChunk = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
        m_pState->bOk = BCryptHashData(m_pState->hHash, const_cast<UCHAR*>(pBytes), nChunk, 0) >= 0;
        pBytes += nChunk;
        length -= nChunk;
    }
    return m_pState->bOk;
}

bool CSha256::Finish(unsigned char (&digest)[kDigestBytes])
{
    // After any earlier failure, BCryptFinishHash is not called and digest is left untouched.
    m_pState->bOk = m_pState->bOk && BCryptFinishHash(m_pState->hHash, digest, kDigestBytes, 0) >= 0;
    return m_pState->bOk;
}
