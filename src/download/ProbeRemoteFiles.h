// ProbeRemoteFiles: the size probes of a whole list of links, a bounded number
// at a time over a shared pool of connections.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Whether a list's probes go on after one of them failed.
enum E_PROBE_MODE {
    E_PROBE_ALL,              // every link is probed
    E_PROBE_STOP_AT_FAILURE,  // the first failure ends the call (a list counts only whole)
};

// Probes every link as ProbeRemoteFile does (HEAD, up to 3 redirects of the
// link's own scheme, 3 s limit per probe, the trust setting, the server time
// stored in the install context under the link's file name), at most
// maxParallel at once (0 counts as 1) and never over more than maxParallel
// connections: a link whose host has an idle connection reuses it.
//
// Returns a size per link whose probe ended, 0 for a failed probe (transfer
// failure, HTTP error status, no Content-Length, an empty file, a size that
// does not fit 32 bits, or a scheme other than http or https, which is never
// asked). A link listed twice is probed once.
//
// Links are missing from the result when their probe did not end: in
// E_PROBE_STOP_AT_FAILURE mode once one probe failed (the call returns at
// once, dropping probes still running), and when quit (if given) becomes true
// (checked about every 50 ms). A caller that needs every link treats a
// missing one as failed.
//
// Blocking; runs every probe on the calling thread, which also makes the
// install context's SetFileTime calls. Needs HttpGlobalInit. Any number of
// calls may run at once on different threads; they share nothing.
std::map<std::string, int64_t> ProbeRemoteFiles(const std::vector<std::string>& urls, size_t maxParallel,
                                                E_PROBE_MODE mode = E_PROBE_ALL,
                                                const std::atomic<bool>* quit = nullptr);
