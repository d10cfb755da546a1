// SHA-256 through OpenSSL's EVP interface.
#include "support/Sha256.h"

#include <openssl/evp.h>

// bOk records the first failure; after it, Update and Finish skip OpenSSL and keep returning
// false.
struct CSha256::_tagState {
    EVP_MD_CTX* pContext = nullptr;
    bool bOk = false;
};

CSha256::CSha256() : m_pState(std::make_unique<_tagState>())
{
    m_pState->pContext = EVP_MD_CTX_new();
    m_pState->bOk = m_pState->pContext != nullptr &&
                    EVP_DigestInit_ex(m_pState->pContext, EVP_sha256(), nullptr) == 1;
}

CSha256::~CSha256() { EVP_MD_CTX_free(m_pState->pContext); }

bool CSha256::Update(const void* data, size_t length)
{
    m_pState->bOk = m_pState->bOk && EVP_DigestUpdate(m_pState->pContext, data, length) == 1;
    return m_pState->bOk;
}

// Succeeds only when every earlier step succeeded and OpenSSL wrote exactly kDigestBytes bytes.
bool CSha256::Finish(unsigned char (&digest)[kDigestBytes])
{
    unsigned int nLength = 0;
    m_pState->bOk = m_pState->bOk && EVP_DigestFinal_ex(m_pState->pContext, digest, &nLength) == 1 &&
                    nLength == kDigestBytes;
    return m_pState->bOk;
}
