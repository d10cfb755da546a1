// Whole files written the way the sample setup writes all of its files: into
// a new file of a unique name beside the target, then renamed over it, so a
// reader never sees a half-written file.
#pragma once

#include <cstddef>
#include <string>

// path is UTF-8. executable: the file is a program (an execute bit where the
// system has one). False with errno set on failure; the target is untouched.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, bool executable);
