// SHA-256 for the test-file helpers, from the system's crypto library
// (OpenSSL in posix/, BCrypt in win32/).
#pragma once

#include <cstddef>
#include <memory>

class CSha256 {
public:
    static constexpr size_t kDigestBytes = 32;

    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // False once anything failed; later calls then fail too.
    bool Update(const void* data, size_t length);
    // The digest of everything given; call once.
    bool Finish(unsigned char (&digest)[kDigestBytes]);

private:
    struct _tagState;
    std::unique_ptr<_tagState> m_pState;
};
