// _tagDownloadInfo: one progress record, built by a segment (kind 0), by the
// download ticker (kind 1) or by the installation side (kind 2).
#pragma once

#include <cstdint>
#include <string>

// A plain value: copied freely between threads; the receiver owns its copy.
struct _tagDownloadInfo {
    std::string url;        // URL of the segment that built the record; empty otherwise
    std::wstring text;      // installer status text (kind 2)
    double percent = 0.0;   // 0.0 .. 100.0
    std::string speed;      // "%.2f%s/s" (kind 1)
    std::string remaining;  // "%02d:%02d:%02d" (kind 1)
    int32_t segment = 0;    // segment index (kind 0)
    int32_t kind = 0;       // 0 segment record, 1 download progress, 2 installation progress
};
