// tarnwick-bench-probe: a list of size probes one after another and side by
// side over shared connections, against a delayed loopback server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "download/DownloadPlan.h"
#include "download/HttpTransfer.h"
#include "download/ProbeRemoteFiles.h"
#include "platform/SystemInfo.h"
#include "support/FaultServer.h"

namespace {

// Figures of one RunOnce: the wall time of the probe call alone, the links that got a size, and
// the server's accepted and peak-open connection counts.
struct _tagRun {
    double dSeconds = 0.0;
    size_t nSized = 0;  // links that got their size
    size_t nAccepted = 0;
    size_t nPeak = 0;
};

// A fresh server per run, so that its connection counts are the run's alone.
template <typename Probe>
bool RunOnce(int links, int delayMs, Probe probe, _tagRun& run)
{
    CFaultServer server;
    if (!server.Start()) return false;
    std::vector<std::string> urls;
    for (int i = 0; i < links; ++i) {
        const std::string path = "/download/f" + std::to_string(i) + ".exe";
        // Each link gets its own size of 1000 + i bytes, which is always above 0, so every
        // successful probe counts as sized.
        server.AddPatternFile(path, 1000 + static_cast<uint64_t>(i));
        if (delayMs > 0) server.SetStandingFault(path, _tagFault::Stall(delayMs));
        urls.push_back(server.Url(path));
    }
    // Only the probe is timed; starting the server and adding files happen before the clock
    // starts.
    const auto start = std::chrono::steady_clock::now();
    run.nSized = probe(urls);
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read after the probe returns, from a server made for this run, so the counts are this run's
    // alone.
    run.nAccepted = server.AcceptedConnections();
    run.nPeak = server.PeakOpenConnections();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int links = 100;
    int delayMs = 20;
    // Defaults to the engine's parallel-transfer limit for this processor count; --parallel
    // overrides it.
    size_t parallel = MaxParallelTransfers(platform::GetProcessorCount());
    // Options come as name-value pairs. A trailing name without a value is ignored, and an unknown
    // name prints usage and exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--links") == 0)
            links = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delay-ms") == 0)
            delayMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--parallel") == 0)
            parallel = static_cast<size_t>(std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: tarnwick-bench-probe [--links N] [--delay-ms MS] [--parallel P]\n");
            return 2;
        }
    }
    // A link count below 1, a negative delay, a parallel of 0 or a failed HTTP initialisation
    // exits with 2 before any server starts.
    if (links < 1 || delayMs < 0 || parallel < 1 || !HttpGlobalInit()) return 2;

    _tagRun sequential, batch;
    // The sequential run goes first, and && skips the batch run when its server fails to start.
    const bool ok =
        RunOnce(
            links, delayMs,
            [](const std::vector<std::string>& urls) {
                size_t sized = 0;
                // A probe counts as sized only when it reports a size above 0.
                for (const auto& url : urls) sized += ProbeRemoteFile(url) > 0;
                return sized;
            },
            sequential) &&
        RunOnce(
            links, delayMs,
            [parallel](const std::vector<std::string>& urls) {
                size_t sized = 0;
                // Each result's second member is its size, counted by the same rule as the
                // sequential probe.
                for (const auto& probed : ProbeRemoteFiles(urls, parallel, E_PROBE_STOP_AT_FAILURE))
                    sized += probed.second > 0;
                return sized;
            },
            batch);
    // Runs before the ok check, so cleanup happens on both paths.
    HttpGlobalCleanup();
    if (!ok) {
        std::fprintf(stderr, "tarnwick-bench-probe: the server did not start\n");
        return 1;
    }

    std::printf("%d links, each HEAD answered after %d ms, %zu at a time\n\n", links, delayMs, parallel);
    std::printf(
        "| how | wall s | sized | connections accepted | most open at once |\n|---|---|---|---|---|\n");
    std::printf("| one after another | %.3f | %zu | %zu | %zu |\n", sequential.dSeconds, sequential.nSized,
                sequential.nAccepted, sequential.nPeak);
    std::printf("| side by side | %.3f | %zu | %zu | %zu |\n", batch.dSeconds, batch.nSized, batch.nAccepted,
                batch.nPeak);
    // Met only when every link was sized and the batch never had more than parallel connections
    // open at once.
    const bool whole = batch.nSized == static_cast<size_t>(links) && batch.nPeak <= parallel;
    // With no delay the time goal would be 0 s, so only the sizing and the connection limit are
    // judged.
    if (delayMs == 0) {
        std::printf(
            "\ngoal: every link sized over at most %zu connections: %s (no time goal without a delay)\n",
            parallel, whole ? "met" : "MISSED");
        return 0;
    }
    // Allows 1.5 times the ideal of links/parallel waves of one delay each. For example, 100 links
    // at 20 ms with parallel 8 give 1.5 x 12.5 x 0.020 = 0.375 s.
    const double goal = 1.5 * (static_cast<double>(links) / static_cast<double>(parallel)) * delayMs / 1000.0;
    std::printf("\ngoal: side by side within %.3f s, at most %zu connections: %s\n", goal, parallel,
                whole && batch.dSeconds <= goal ? "met" : "MISSED");
    return 0;
}
