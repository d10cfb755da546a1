// The fixtures' environment changes on Windows: the system's block (read by
// GetEnvironmentVariable and inherited by children) and the C runtime's copy
// (read by getenv) are separate, so both are set.
#include <stdlib.h>

#include <vector>

#include "platform/SystemHeaders.h"
#include "platform/TextCodec.h"
#include "support/ScopedEnv.h"

using platform::detail::FromNative;
using platform::detail::ToNative;

std::optional<std::string> GetTestEnv(const char* name)
{
    const std::wstring strName = FromNative(name);
    std::vector<wchar_t> vecValue(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD nLength = GetEnvironmentVariableW(strName.c_str(), vecValue.data(),
                                                      static_cast<DWORD>(vecValue.size()));
        if (nLength == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (nLength < vecValue.size()) return ToNative(std::wstring(vecValue.data(), nLength));
        vecValue.resize(nLength);
    }
}

void SetTestEnv(const char* name, const char* value)
{
    const std::wstring strName = FromNative(name);
    if (value != nullptr) {
        const std::wstring strValue = FromNative(value);
        // The C runtime has no empty values ("" removes the name there) and
        // may pass its change on to the system's block: the system's value
        // is set last so that it is exact.
        _wputenv_s(strName.c_str(), strValue.c_str());
        SetEnvironmentVariableW(strName.c_str(), strValue.c_str());
    } else {
        _wputenv_s(strName.c_str(), L"");
        SetEnvironmentVariableW(strName.c_str(), nullptr);
    }
}
