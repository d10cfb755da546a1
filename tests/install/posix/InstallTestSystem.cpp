// The install tests' system part on Linux: HOME, TMPDIR, XDG_RUNTIME_DIR and
// the registry store moved into the test root, file modes, process states
// from /proc and the Ed25519 signer of the other-signer packages.
#include "install/InstallTestSystem.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/TextHelpers.h"
#include "install/InstallTestSupport.h"
#include "platform/Signature.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TestKeys.h"
#include "support/WaitUntil.h"

namespace installtest {

namespace detail {

std::string MakeRoot()
{
    char pattern[] = "/tmp/tw-install-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

bool RedirectFolders(const std::string& root, CScopedEnvList& env)
{
    for (const char* sub : {"/home", "/tmp", "/registry"})
        std::filesystem::create_directories(root + sub);
    if (mkdir((root + "/runtime").c_str(), 0700) != 0) return false;
    env.Set("HOME", root + "/home");
    env.Set("TMPDIR", root + "/tmp");
    // The run's private folder is made under the runtime folder.
    env.Set("XDG_RUNTIME_DIR", root + "/runtime");
    env.Set("TARNWICK_REGISTRY_DIR", root + "/registry");
    return true;
}

void ResetRegistry() {}

std::string SamplePath(const std::string& buildFolder, const std::string& fileName)
{
    return buildFolder + "/" + fileName;
}

}  // namespace detail

void FreshRegistry()
{
    const std::string folder = NewFolder("registry");
    // Put back at the end of the run with the rest of the test environment.
    static CScopedEnvList s_registry;
    s_registry.Set("TARNWICK_REGISTRY_DIR", folder);
}

std::string RegistrySharedWithSetups()
{
    // Child processes inherit the store's folder.
    FreshRegistry();
    return std::string();
}

bool CopyTestFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && chmod(to.c_str(), 0644) == 0;
}

bool IsRunnableProgram(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

std::string LeftoverOfRefusedPackage(const std::string& package)
{
    struct stat st;
    if (stat(package.c_str(), &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return "an execute bit on " + package;
    return std::string();
}

bool IsCheckedCopyImage(const std::string& image, const std::string& package)
{
    // The kernel names a program run from a sealed in-memory file so.
    return image != package && image.compare(0, 7, "/memfd:") == 0;
}

std::string SignByAnotherSigner(const std::string& unsignedProgram, const std::string& out)
{
    std::string foreignPrivate, foreignPublic;
    if (!MakeEd25519KeyPair(foreignPrivate, foreignPublic)) return "no Ed25519 key pair";
    if (!CopyTestFile(unsignedProgram, out)) return "cannot copy the program";
    if (!platform::SignFile(Utf8ToWide(out), foreignPrivate)) return "cannot sign the copy";
    return std::string();
}

std::string TrickyPackageName() { return "qorvex \"setup\" $(touch pwned); `touch pwned2` 'x'.exe"; }
std::string TrickyFolderName() { return "Pro \"gram\" $(touch pwned3); x\\"; }

bool StartProductStandIn(CChildProcess& product, const std::string& exe)
{
    if (!CopyTestFile(detail::SamplePath(SAMPLE_SETUP_DIR, SAMPLE_PRODUCT_PROGRAM), exe) ||
        chmod(exe.c_str(), 0755) != 0 || !product.Start({exe, "--sleep", "60"}))
        return false;
    return WaitUntil([&] {
        char buf[4096];
        const ssize_t n = readlink(("/proc/" + std::to_string(product.Pid()) + "/exe").c_str(), buf, sizeof(buf));
        return n > 0 && std::string(buf, static_cast<size_t>(n)) == exe;
    });
}

int EndedByNameStatus() { return 128 + SIGTERM; }

unsigned long OwnUserNumber() { return geteuid(); }
unsigned long OwnProcessNumber() { return static_cast<unsigned long>(getpid()); }

char ProcessState(pid_t pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // "<pid> (<name>) <state> ...": the name may hold ')' itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

}  // namespace installtest
