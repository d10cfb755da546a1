// The sample product: a tiny program that the sample setup package installs
// as the product's executable, so that "Start Now" has something to start.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    std::printf("Vantrel Reclaimix (sample product) started as %s\n", argc > 0 ? argv[0] : "?");
    // "--sleep N" keeps it running for N seconds (for manual checks).
    if (argc > 2 && std::strcmp(argv[1], "--sleep") == 0) sleep(static_cast<unsigned>(std::atoi(argv[2])));
    return 0;
}
