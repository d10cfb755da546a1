// Test keys made with OpenSSL.
#include "support/TestKeys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// BIO_get_mem_data gives a pointer into the BIO's own buffer, which has no terminating NUL, so
// exactly length bytes are copied before the BIO is freed.
std::string MemoryText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

}  // namespace

// The private key is written as unencrypted PEM (no cipher, no password) and the public key as a
// PUBKEY block. The outputs are assigned only when both writes succeed, and the key and BIOs are
// freed on every path.
bool MakeEd25519KeyPair(std::string& privatePem, std::string& publicPem)
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        return false;
    }
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    const bool ok = priv != nullptr && pub != nullptr &&
                    PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                    PEM_write_bio_PUBKEY(pub, key) == 1;
    if (ok) {
        privatePem = MemoryText(priv);
        publicPem = MemoryText(pub);
    }
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return ok && !privatePem.empty() && !publicPem.empty();
}
