// Fuzz target: a package file whose bytes are the input, checked against the
// build's signing key by the trailer reader (from a descriptor, and through
// the verified-package path that the runners use).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::ScratchFolder() + "package.bin";
    fuzz::WriteWholeFile(path, data, size);

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) abort();
    const platform::E_SIGNATURE result = platform::VerifyFileSignature(fd, platform::GetBuildSigningKey());
    close(fd);
    // A file too short for a trailer cannot carry a signature.
    if (size < platform::kSignatureTrailerSize && result != platform::E_SIGNATURE::NoSignature) abort();

    platform::CVerifiedPackage package;
    std::wstring widePath(path.begin(), path.end());
    package.Open(widePath, platform::GetBuildSigningKey());
    if (package.GetResult() != result) abort();
    return 0;
}
