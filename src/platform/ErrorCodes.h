// Questions about the C library's error numbers that systems answer with
// different sets of codes.
#pragma once

#include <cerrno>

namespace platform {

// The disk (or the user's quota on it) is full.
inline bool IsDiskFullError(int error)
{
#ifdef EDQUOT
    return error == ENOSPC || error == EDQUOT;
#else
    return error == ENOSPC;
#endif
}

}  // namespace platform
