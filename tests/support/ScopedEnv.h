// CScopedEnv: sets (or, with null, unsets) an environment variable for one
// scope and puts the old value back when it ends; CScopedEnvList does so for
// several, as a test fixture or a test needs them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The process environment as the fixtures change it (names and values in
// UTF-8). On Windows both the system's copy (what child processes and
// GetEnvironmentVariable see) and the C library's (getenv) change.
std::optional<std::string> GetTestEnv(const char* name);
// value null: unset.
void SetTestEnv(const char* name, const char* value);

class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_strName(name), m_strOld(GetTestEnv(name))
    {
        SetTestEnv(name, value);
    }
    ~CScopedEnv() { SetTestEnv(m_strName.c_str(), m_strOld ? m_strOld->c_str() : nullptr); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_strOld;
};

// Variables set one by one until Restore or the end of the list's scope; they
// are put back last set first, so a name set twice ends with its old value.
class CScopedEnvList {
public:
    CScopedEnvList() = default;
    ~CScopedEnvList() { Restore(); }
    CScopedEnvList(const CScopedEnvList&) = delete;
    CScopedEnvList& operator=(const CScopedEnvList&) = delete;

    // value null: unset.
    void Set(const char* name, const char* value)
    {
        m_vecEnv.push_back(std::make_unique<CScopedEnv>(name, value));
    }
    void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }
    void Restore()
    {
        while (!m_vecEnv.empty()) {
            m_vecEnv.pop_back();
        }
    }

private:
    std::vector<std::unique_ptr<CScopedEnv>> m_vecEnv;
};
