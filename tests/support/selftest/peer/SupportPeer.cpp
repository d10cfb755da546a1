// The child program of the process-fixture checks: "echo CODE ARGS..." writes
// each argument in brackets, then the value of TARNWICK_SUPPORT_PEER_VALUE
// (no line breaks, which text-mode output would change on Windows), and exits
// with CODE; "sleep MS" sleeps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "echo") == 0) {
        for (int i = 3; i < argc; ++i) std::printf("[%s]", argv[i]);
        const char* value = std::getenv("TARNWICK_SUPPORT_PEER_VALUE");
        std::printf("value=%s;", value ? value : "(none)");
        return std::atoi(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    return 2;
}
