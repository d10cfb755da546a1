// COM-style result codes (HRESULT, S_OK, E_PENDING, E_FAIL) as the system
// defines them on Windows, and with the same type and values elsewhere, so
// that code sharing them with Windows programs names them one way.
#pragma once

#include <cstdint>

#include "platform/SystemHeaders.h"

#ifndef _WIN32
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
#endif
