// The sample product: a tiny program that the sample setup package installs
// as the product's executable, so that "Start Now" has something to start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

int main(int argc, char** argv)
{
    const char* self = argc > 0 ? argv[0] : "?";
    std::printf("Vantrel Reclaimix (sample product) started as %s\n", self);
    // TARNWICK_SAMPLE_PRODUCT_LOG: a line "started <path> in <working folder>"
    // is appended to this file, for the tests that check how it was started.
    if (const char* log = std::getenv("TARNWICK_SAMPLE_PRODUCT_LOG"); log != nullptr && log[0] != '\0') {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        const std::string folder = error ? "?" : cwd.u8string();
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "started %s in %s\n", self, folder.c_str());
            std::fclose(file);
        }
    }
    // "--sleep N" keeps it running for N seconds (for manual checks).
    if (argc > 2 && std::strcmp(argv[1], "--sleep") == 0) std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    return 0;
}
