// Small helpers shared by the platform tests: the peer program's path, a
// narrow-to-wide path shorthand and an environment variable set for one test.
// File reading and writing come from support/TestFiles.h.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TestFiles.h"

namespace platform_test {

inline std::string PeerPath() { return PLATFORM_PEER; }

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Sets (or, with null, unsets) a variable and restores the old value when
// the scope ends.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_strName(name)
    {
        const char* old = std::getenv(name);
        m_bHadValue = old != nullptr;
        if (m_bHadValue) {
            m_strOld = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~CScopedEnv()
    {
        if (m_bHadValue) {
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        } else {
            unsetenv(m_strName.c_str());
        }
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHadValue = false;
};

}  // namespace platform_test
