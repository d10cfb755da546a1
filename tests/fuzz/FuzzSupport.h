// Helpers shared by the fuzz targets: a private scratch folder per process
// and the input bytes as text.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/TextHelpers.h"

namespace fuzz {

// A folder of this process under TMPDIR (or /tmp), made on first use, ending
// in '/' and removed with its contents at exit. Aborts when it cannot be made:
// no target can run without it.
inline const std::string& ScratchFolder()
{
    struct CScratch {
        std::string path;
        CScratch()
        {
            const char* tmp = getenv("TMPDIR");
            path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnwick-fuzz-XXXXXX";
            if (mkdtemp(&path[0]) == nullptr) {
                std::perror("mkdtemp");
                abort();
            }
            path += '/';
        }
        ~CScratch()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const CScratch s_scratch;
    return s_scratch.path;
}

// Writes the bytes as the whole file; aborts on failure.
inline void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        abort();
    }
}

inline std::string AsText(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Text for the wide-string readers: the UTF-8 reading when the bytes are valid
// UTF-8, else one character per byte, so that every input reaches the reader.
inline std::wstring AsWide(const uint8_t* data, size_t size)
{
    std::wstring text;
    if (TryUtf8ToWide(AsText(data, size), text)) return text;
    text.assign(data, data + size);
    return text;
}

}  // namespace fuzz
