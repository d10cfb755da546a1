// The OpenSSL calls of the package signature check, loaded on first use: a
// start that only shows the main window never maps libcrypto.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

#include "BuildSettings.h"
#include "platform/DynamicLibrary.h"

namespace {

// One pointer per forwarded function, typed with decltype from the OpenSSL declaration so that a
// forwarder whose signature drifts from the header fails to compile. bLoaded is true only when the
// library opened and all sixteen exports resolved; a forwarder that checks it never calls a null
// pointer.
struct _tagCryptoImports {
    decltype(&BIO_new_mem_buf) pBioNewMemBuf = nullptr;
    decltype(&BIO_free) pBioFree = nullptr;
    decltype(&PEM_read_bio_PUBKEY) pReadPublicKey = nullptr;
    decltype(&PEM_read_bio_PrivateKey) pReadPrivateKey = nullptr;
    decltype(&EVP_PKEY_get_base_id) pKeyBaseId = nullptr;
    decltype(&EVP_PKEY_free) pKeyFree = nullptr;
    decltype(&EVP_MD_CTX_new) pMdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_free) pMdCtxFree = nullptr;
    decltype(&EVP_sha512) pSha512 = nullptr;
    decltype(&EVP_DigestInit_ex) pDigestInit = nullptr;
    decltype(&EVP_DigestUpdate) pDigestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) pDigestFinal = nullptr;
    decltype(&EVP_DigestSignInit) pSignInit = nullptr;
    decltype(&EVP_DigestSign) pSign = nullptr;
    decltype(&EVP_DigestVerifyInit) pVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) pVerify = nullptr;
    bool bLoaded = false;
};

// Fills the struct by name and returns it by value. On any failure bLoaded stays false and one
// line goes to stderr. Its only caller is Crypto's static initializer, so it runs once per
// process.
_tagCryptoImports LoadImports()
{
    _tagCryptoImports imports;
    // Never unloaded: OpenSSL leaves exit handlers behind that need its code.
    // Held by a static, so that it stays reachable (no leak to a checker).
    static platform::CDynamicLibrary* const s_library = new platform::CDynamicLibrary();
    platform::CDynamicLibrary* library = s_library;
    // LoadSystemLibrary refuses a name that contains a slash, so dlopen searches the system
    // locations for this bare name.
    if (!library->LoadSystemLibrary(TARNWICK_CRYPTO_LIBRARY)) {
        std::fprintf(stderr, "signature: cannot load %s: %s\n", TARNWICK_CRYPTO_LIBRARY,
                     library->GetLastError().c_str());
        // Every pointer is still null and bLoaded is false, so each forwarder returns its failure
        // value.
        return imports;
    }
    // The && chain stops at the first name that is missing and leaves the later pointers null.
    // This is harmless because the forwarders test bLoaded, not their own pointer. Example: if
    // EVP_DigestSign is missing, pSign, pVerifyInit and pVerify stay null and bLoaded is false.
    imports.bLoaded = library->GetExportAs("BIO_new_mem_buf", imports.pBioNewMemBuf) &&
                      library->GetExportAs("BIO_free", imports.pBioFree) &&
                      library->GetExportAs("PEM_read_bio_PUBKEY", imports.pReadPublicKey) &&
                      library->GetExportAs("PEM_read_bio_PrivateKey", imports.pReadPrivateKey) &&
                      library->GetExportAs("EVP_PKEY_get_base_id", imports.pKeyBaseId) &&
                      library->GetExportAs("EVP_PKEY_free", imports.pKeyFree) &&
                      library->GetExportAs("EVP_MD_CTX_new", imports.pMdCtxNew) &&
                      library->GetExportAs("EVP_MD_CTX_free", imports.pMdCtxFree) &&
                      library->GetExportAs("EVP_sha512", imports.pSha512) &&
                      library->GetExportAs("EVP_DigestInit_ex", imports.pDigestInit) &&
                      library->GetExportAs("EVP_DigestUpdate", imports.pDigestUpdate) &&
                      library->GetExportAs("EVP_DigestFinal_ex", imports.pDigestFinal) &&
                      library->GetExportAs("EVP_DigestSignInit", imports.pSignInit) &&
                      library->GetExportAs("EVP_DigestSign", imports.pSign) &&
                      library->GetExportAs("EVP_DigestVerifyInit", imports.pVerifyInit) &&
                      library->GetExportAs("EVP_DigestVerify", imports.pVerify);
    // Reached only after the library opened, so the message blames a missing export rather than
    // the load.
    if (!imports.bLoaded)
        std::fprintf(stderr, "signature: %s lacks a function the check needs\n", TARNWICK_CRYPTO_LIBRARY);
    return imports;
}

// Loads on the first call from any thread; later calls only read.
const _tagCryptoImports& Crypto()
{
    // A function-local static is initialized once in a thread-safe way: concurrent first callers
    // wait for one load. A failed load is kept and never retried while the process runs.
    static const _tagCryptoImports s_imports = LoadImports();
    return s_imports;
}


}  // namespace

// Without the library every call fails the OpenSSL way: null or 0.
extern "C" {

// Each forwarder has the OpenSSL name, C linkage and signature, so callers use the ordinary API.
// Whichever forwarder is called first triggers the load.
BIO* BIO_new_mem_buf(const void* buf, int len)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pBioNewMemBuf(buf, len) : nullptr;
}

// The freeing calls load the library only for an object to free: one that
// exists came from the library, even when a caller (a test program linked
// with OpenSSL itself) made it without these forwarders.
int BIO_free(BIO* a)
{
    // Returns 0 without touching Crypto(), so freeing a null BIO never maps libcrypto.
    if (a == nullptr) return 0;
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pBioFree(a) : 0;
}

EVP_PKEY* PEM_read_bio_PUBKEY(BIO* out, EVP_PKEY** x, pem_password_cb* cb, void* u)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pReadPublicKey(out, x, cb, u) : nullptr;
}

EVP_PKEY* PEM_read_bio_PrivateKey(BIO* out, EVP_PKEY** x, pem_password_cb* cb, void* u)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pReadPrivateKey(out, x, cb, u) : nullptr;
}

int EVP_PKEY_get_base_id(const EVP_PKEY* pkey)
{
    const _tagCryptoImports& c = Crypto();
    // EVP_PKEY_NONE is the base id of no real key type, so a key-type comparison fails when the
    // library is absent.
    return c.bLoaded ? c.pKeyBaseId(pkey) : EVP_PKEY_NONE;
}

void EVP_PKEY_free(EVP_PKEY* pkey)
{
    if (pkey == nullptr) return;
    const _tagCryptoImports& c = Crypto();
    if (c.bLoaded) c.pKeyFree(pkey);
}

EVP_MD_CTX* EVP_MD_CTX_new(void)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pMdCtxNew() : nullptr;
}

void EVP_MD_CTX_free(EVP_MD_CTX* ctx)
{
    if (ctx == nullptr) return;
    const _tagCryptoImports& c = Crypto();
    if (c.bLoaded) c.pMdCtxFree(ctx);
}

const EVP_MD* EVP_sha512(void)
{
    const _tagCryptoImports& c = Crypto();
    // A null digest is never used while unloaded, because EVP_DigestInit_ex and the sign and
    // verify inits also return 0 in that state.
    return c.bLoaded ? c.pSha512() : nullptr;
}

int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl)
{
    const _tagCryptoImports& c = Crypto();
    // 0 is OpenSSL's failure result for these digest calls, so a caller that checks for 1 stops at
    // this step.
    return c.bLoaded ? c.pDigestInit(ctx, type, impl) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pDigestUpdate(ctx, d, cnt) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pDigestFinal(ctx, md, s) : 0;
}

int EVP_DigestSignInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pSignInit(ctx, pctx, type, e, pkey) : 0;
}

int EVP_DigestSign(EVP_MD_CTX* ctx, unsigned char* sigret, size_t* siglen, const unsigned char* tbs,
                   size_t tbslen)
{
    const _tagCryptoImports& c = Crypto();
    // Without the library no signature is produced and siglen is left as the caller set it.
    return c.bLoaded ? c.pSign(ctx, sigret, siglen, tbs, tbslen) : 0;
}

int EVP_DigestVerifyInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey)
{
    const _tagCryptoImports& c = Crypto();
    return c.bLoaded ? c.pVerifyInit(ctx, pctx, type, e, pkey) : 0;
}

int EVP_DigestVerify(EVP_MD_CTX* ctx, const unsigned char* sigret, size_t siglen, const unsigned char* tbs,
                     size_t tbslen)
{
    const _tagCryptoImports& c = Crypto();
    // EVP_DigestVerify returns 1 only for a good signature, so returning 0 here makes a missing
    // library read as a failed check, never as a pass.
    return c.bLoaded ? c.pVerify(ctx, sigret, siglen, tbs, tbslen) : 0;
}

}  // extern "C"
