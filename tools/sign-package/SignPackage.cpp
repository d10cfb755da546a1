// sign-package: appends (or checks) the Ed25519 package signature trailer
// that the installer requires before it runs a downloaded package.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Signature.h"
#include "platform/TextCodec.h"

namespace {

// Prints to stderr; callers follow it with exit code 2.
void Usage()
{
    std::fprintf(stderr,
                 "usage: sign-package --key PRIVATE.pem [--output OUT] FILE\n"
                 "       sign-package --verify --key PUBLIC.pem FILE\n"
                 "Signs FILE in place (or a copy written to OUT), replacing an existing\n"
                 "signature; --verify exits 0 only for a valid signature.\n");
}

// Reads the whole file as raw bytes. It returns false only when the file cannot be opened.
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// Copies the bytes and then the permission bits (st_mode & 0777), so an executable input stays
// executable. The inner block closes the output stream before chmod runs.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return false;
    {
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << in.rdbuf();
        if (!out) return false;
    }
    chmod(to.c_str(), st.st_mode & 0777);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string key, output, file;
    bool verify = false;
    // Exactly one path is accepted. A second path, an unknown option, or a --key or --output with
    // no value after it prints usage and exits 2. For example, "--key k.pem a b" fails on "b".
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--key" && i + 1 < argc) {
            key = argv[++i];
        } else if (a == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--verify") {
            verify = true;
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            Usage();
            return 2;
        }
    }
    // With --verify, the verify branch returns before --output is used, so any --output value is
    // ignored.
    if (key.empty() || file.empty()) {
        Usage();
        return 2;
    }
    std::string pem;
    if (!ReadText(key, pem)) {
        std::fprintf(stderr, "sign-package: cannot read key %s\n", key.c_str());
        return 1;
    }
    if (verify) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "sign-package: cannot open %s\n", file.c_str());
            return 1;
        }
        const platform::E_SIGNATURE r = platform::VerifyFileSignature(fd, pem);
        close(fd);
        // The table is indexed by the enum's numeric value, so its order must follow E_SIGNATURE's
        // enumerators.
        static const char* const kNames[] = {"valid", "unreadable", "no signature", "mismatch", "bad key"};
        std::printf("%s: %s\n", file.c_str(), kNames[static_cast<int>(r)]);
        return r == platform::E_SIGNATURE::Valid ? 0 : 1;
    }
    // Without --output, FILE itself is signed in place.
    std::string target = file;
    if (!output.empty()) {
        // Sign a copy next to the output and move it into place when done,
        // so that a reader never sees a half-signed file.
        target = output + ".signing";
        if (!CopyFile(file, target)) {
            std::fprintf(stderr, "sign-package: cannot copy %s\n", file.c_str());
            return 1;
        }
    }
    // Paths given to the tool are UTF-8; the platform layer converts back.
    const std::wstring wideTarget = platform::detail::FromNative(target);
    if (wideTarget.empty()) {
        std::fprintf(stderr, "sign-package: %s is not a valid UTF-8 path\n", target.c_str());
        // Only the temporary copy is removed; the input file is never touched when --output is
        // given.
        if (!output.empty()) unlink(target.c_str());
        return 1;
    }
    if (!platform::SignFile(wideTarget, pem)) {
        std::fprintf(stderr, "sign-package: signing %s failed (Ed25519 private key needed)\n", file.c_str());
        if (!output.empty()) unlink(target.c_str());
        return 1;
    }
    // rename replaces an existing output in one step, so readers see either the old file or the
    // fully signed one.
    if (!output.empty() && rename(target.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "sign-package: cannot write %s\n", output.c_str());
        unlink(target.c_str());
        return 1;
    }
    return 0;
}
