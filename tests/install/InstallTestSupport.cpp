// The install tests' environment and file helpers.
#include "install/InstallTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

namespace installtest {

namespace {

std::string g_strRoot;
std::atomic<int> g_nCounter{0};

class CInstallTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/tw-install-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        g_strRoot = made;
        for (const char* sub : {"/home", "/tmp", "/registry"})
            std::filesystem::create_directories(g_strRoot + sub);
        ASSERT_EQ(mkdir((g_strRoot + "/runtime").c_str(), 0700), 0);
        setenv("HOME", (g_strRoot + "/home").c_str(), 1);
        setenv("TMPDIR", (g_strRoot + "/tmp").c_str(), 1);
        // The run's private folder is made under the runtime folder.
        setenv("XDG_RUNTIME_DIR", (g_strRoot + "/runtime").c_str(), 1);
        setenv("TARNWICK_REGISTRY_DIR", (g_strRoot + "/registry").c_str(), 1);
        // The channel's fixed names get a prefix of this process only.
        setenv("TARNWICK_IPC_NAMESPACE", ("twtest" + std::to_string(getpid())).c_str(), 1);
    }
    void TearDown() override
    {
        platform::RemoveRunFolder();
        std::error_code ec;
        if (!g_strRoot.empty()) std::filesystem::remove_all(g_strRoot, ec);
    }
};

::testing::Environment* const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new CInstallTestEnvironment);

}  // namespace

const std::string& Root() { return g_strRoot; }

std::string NewFolder(const std::string& tag)
{
    const std::string path = g_strRoot + "/" + tag + "-" + std::to_string(++g_nCounter);
    std::filesystem::create_directories(path);
    return path;
}

std::string FreshRegistry()
{
    const std::string folder = NewFolder("registry");
    setenv("TARNWICK_REGISTRY_DIR", folder.c_str(), 1);
    return folder;
}

bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec && chmod(to.c_str(), mode) == 0;
}

bool IsExecutable(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string SignedSetup() { return std::string(SAMPLE_SETUP_DIR) + "/qorvex_setup_free.exe"; }
std::string UnsignedSetup() { return std::string(SAMPLE_SETUP_DIR) + "/sample-setup"; }
std::string SignedNetSetup() { return std::string(SAMPLE_NETSETUP_DIR) + "/ndp452-setup.exe"; }
std::string UnsignedNetSetup() { return std::string(SAMPLE_NETSETUP_DIR) + "/sample-netsetup"; }
std::string DemoPrivateKey() { return ReadFileBytes(DEMO_PRIVATE_KEY); }

void MakeForeignKey(std::string& privatePem, std::string& publicPem)
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ASSERT_NE(key, nullptr);
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_PUBKEY(pub, key);
    char* data = nullptr;
    long len = BIO_get_mem_data(priv, &data);
    privatePem.assign(data, static_cast<size_t>(len));
    len = BIO_get_mem_data(pub, &data);
    publicPem.assign(data, static_cast<size_t>(len));
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
}

std::string RunFolder() { return WideToUtf8(platform::GetRunFolder()); }

char ProcessState(pid_t pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // "<pid> (<name>) <state> ...": the name may hold ')' itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return 0;
    return stat[close + 2];
}

bool WaitUntilGone(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessState(pid) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void RunWithin(std::chrono::seconds limit, const std::function<void()>& fn, const char* what)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: %s did not return within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        _exit(3);
    }
    worker.join();
    done.get();
}

}  // namespace installtest
