// Runs the real tarnwick executable: silent second copy, recovery after the
// first copy is killed, the crash dump, the compatibility value, and what a
// start that only shows the main window keeps out of the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

const wchar_t kCompatibilityKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Each test gets its own home, temp, runtime and registry folders; the
// children inherit them through the environment.
class TarnwickProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        for (const char* sub : {"home", "tmp", "run", "reg"}) {
            ASSERT_EQ(mkdir(m_dir.File(sub).c_str(), 0700), 0);
        }
        Set("HOME", m_dir.File("home"));
        Set("TMPDIR", m_dir.File("tmp"));
        Set("XDG_RUNTIME_DIR", m_dir.File("run"));
        Set("TARNWICK_REGISTRY_DIR", m_dir.File("reg"));
        Set("TARNWICK_TEST_HOLD_MS", nullptr);
        Set("TARNWICK_TEST_CRASH", nullptr);
        // These tests are about the process, not its window: without a
        // display the installer skips its windows, also on a desktop.
        Set("DISPLAY", nullptr);
        Set("WAYLAND_DISPLAY", nullptr);
        Set("TARNWICK_UI_SHELL", nullptr);
        platform::CRegistryStore::SetFolder(Widen(m_dir.File("reg")));
    }
    void TearDown() override
    {
        m_env.Restore();
        platform::CRegistryStore::SetFolder(L"");
    }
    // Sets (null: unsets) a variable until the end of the test.
    void Set(const std::string& name, const char* value) { m_env.Set(name.c_str(), value); }
    void Set(const std::string& name, const std::string& value) { m_env.Set(name.c_str(), value); }
    bool Start(CChildProcess& child, const std::string& output)
    {
        return child.Start({TARNWICK_TEST_EXE}, m_dir.File(output));
    }
    std::string Output(const std::string& name) { return ReadFileBytes(m_dir.File(name)); }

    // True once /proc/locks shows an flock held by pid (the single-instance
    // lock is the only one the installer takes). Looking does not disturb it.
    static bool WaitForLockHolder(pid_t pid, int timeoutMs)
    {
        return WaitUntil(
            [pid] {
                std::ifstream locks("/proc/locks");
                std::string line;
                while (std::getline(locks, line)) {
                    std::istringstream in(line);
                    std::string index, kind, mode, access;
                    long holder = 0;
                    in >> index >> kind >> mode >> access >> holder;
                    if (kind == "FLOCK" && holder == pid) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs, 20);
    }

    CTempDir m_dir;
    CScopedEnvList m_env;
};

TEST_F(TarnwickProcess, RunsAndExitsZeroWithoutOutput)
{
    CChildProcess child;
    ASSERT_TRUE(Start(child, "out.txt"));
    EXPECT_EQ(child.Wait(30000), 0);
    EXPECT_EQ(Output("out.txt"), "");
}

TEST_F(TarnwickProcess, SecondCopyEndsAtOnceAndLeavesTheFirstAlone)
{
    // Both copies get the hold: a second copy that missed the lock would
    // hold too, and not end in time.
    Set("TARNWICK_TEST_HOLD_MS", "15000");
    CChildProcess first;
    ASSERT_TRUE(Start(first, "first.txt"));
    ASSERT_TRUE(WaitForLockHolder(first.Pid(), 20000));

    const auto started = Clock::now();
    CChildProcess second;
    ASSERT_TRUE(Start(second, "second.txt"));
    EXPECT_EQ(second.Wait(7000), 0);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(7000));
    EXPECT_EQ(Output("second.txt"), "");

    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(WaitForLockHolder(first.Pid(), 100));
    EXPECT_EQ(first.Wait(40000), 0);
    EXPECT_EQ(Output("first.txt"), "");
}

TEST_F(TarnwickProcess, KilledFirstCopyLeavesNoStaleLock)
{
    Set("TARNWICK_TEST_HOLD_MS", "60000");
    CChildProcess first;
    ASSERT_TRUE(Start(first, "first.txt"));
    ASSERT_TRUE(WaitForLockHolder(first.Pid(), 20000));
    ASSERT_TRUE(first.Signal(SIGKILL));
    EXPECT_EQ(first.Wait(10000), 128 + SIGKILL);

    // The new copy takes the lock itself rather than ending as a second copy.
    Set("TARNWICK_TEST_HOLD_MS", "1000");
    CChildProcess next;
    ASSERT_TRUE(Start(next, "next.txt"));
    EXPECT_TRUE(WaitForLockHolder(next.Pid(), 20000));
    EXPECT_EQ(next.Wait(30000), 0);
    EXPECT_EQ(Output("next.txt"), "");
}

TEST_F(TarnwickProcess, CrashWritesAndOverwritesTheDump)
{
    // The dump lives in this user's own folder under the temp folder.
    const std::string folder = m_dir.File("tmp/tarnwick-" + std::to_string(geteuid()));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string dump = folder + "/Brevimo_dmp.dmp";
    // Something larger than a dump, so that a dump appended instead of
    // replacing would show.
    ASSERT_TRUE(WriteFileBytes(dump, std::string(256 * 1024, 'Z')));
    Set("TARNWICK_TEST_CRASH", "1");
    for (int round = 0; round < 2; ++round) {
        CChildProcess child;
        const std::string out = "crash" + std::to_string(round) + ".txt";
        ASSERT_TRUE(Start(child, out));
        const int status = child.Wait(30000);
        EXPECT_NE(status, 0) << "round " << round;
        EXPECT_NE(status, -1) << "round " << round;
        EXPECT_EQ(Output(out), "") << "round " << round;

        const std::string text = ReadFileBytes(dump);
        const std::string shown = text.substr(0, 400);
        EXPECT_EQ(text.find('Z'), std::string::npos) << "round " << round << ": " << shown;
        EXPECT_NE(text.find("Signal: " + std::to_string(SIGSEGV)), std::string::npos) << shown;
        EXPECT_NE(text.find("Process: " + std::to_string(child.Pid()) + "\n"), std::string::npos) << shown;
        EXPECT_NE(text.find("Stack:\n  #0 "), std::string::npos) << shown;
        EXPECT_EQ(text.find("Signal: ", 1), std::string::npos) << "one dump only: " << shown;
    }
}

// FIFOs planted at the dump's old place in the shared temp folder and at its
// place in the user's folder, each with a reader waiting: the crash does
// not stall, and neither reader receives anything.
TEST_F(TarnwickProcess, CrashFeedsNoPlantedFifo)
{
    const std::string folder = m_dir.File("tmp/tarnwick-" + std::to_string(geteuid()));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string oldPlace = m_dir.File("tmp/Brevimo_dmp.dmp");
    const std::string newPlace = folder + "/Brevimo_dmp.dmp";
    std::vector<int> readers;
    for (const std::string& path : {oldPlace, newPlace}) {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        readers.push_back(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_GE(readers.back(), 0);
    }
    Set("TARNWICK_TEST_CRASH", "1");
    CChildProcess child;
    ASSERT_TRUE(Start(child, "crash.txt"));
    const int status = child.Wait(30000);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the crashing installer did not end";
    for (const int reader : readers) {
        char byte;
        EXPECT_LE(read(reader, &byte, 1), 0) << "a planted FIFO received the dump";
        close(reader);
    }
    struct stat st;
    ASSERT_EQ(lstat(oldPlace.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(ReadFileBytes(newPlace).find("Signal: " + std::to_string(SIGSEGV)), std::string::npos);
}

// The installer copied into a folder that others may write to, with a
// Config.ini there: it is not read, the installer still runs to its normal
// end, and one line on standard error names the file and the reason. In a
// closed folder the same file is read without a word.
TEST_F(TarnwickProcess, ConfigInAFolderOthersMayWriteToIsNotUsed)
{
    const std::string executable = ReadFileBytes(TARNWICK_TEST_EXE);
    ASSERT_FALSE(executable.empty());
    struct Case {
        const char* folder;
        mode_t mode;
        bool bRefused;
    };
    for (const Case& c : {Case{"open", 0777, true}, Case{"closed", 0755, false}}) {
        SCOPED_TRACE(c.folder);
        const std::string bin = m_dir.File(c.folder);
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((bin + "/skin_anima").c_str(), 0700), 0);
        ASSERT_TRUE(WriteFileBytes(bin + "/tarnwick", executable));
        ASSERT_EQ(chmod((bin + "/tarnwick").c_str(), 0755), 0);
        const std::string config = bin + "/skin_anima/Config.ini";
        ASSERT_TRUE(WriteFileBytes(config, "[Config]\r\ninstall_software_defaultexe_name=/planted\r\n"));
        ASSERT_EQ(chmod(config.c_str(), 0644), 0);
        ASSERT_EQ(chmod((bin + "/skin_anima").c_str(), c.mode), 0);
        ASSERT_EQ(chmod(bin.c_str(), c.mode), 0);

        CChildProcess child;
        const std::string out = std::string(c.folder) + ".txt";
        ASSERT_TRUE(child.Start({bin + "/tarnwick"}, m_dir.File(out)));
        EXPECT_EQ(child.Wait(30000), 0);
        const std::string expected = c.bRefused
                                         ? "tarnwick: not using " + config + ": its folder " + bin +
                                               "/skin_anima is writable by group or others (mode 0777)\n"
                                         : std::string();
        EXPECT_EQ(Output(out), expected);
    }
}

TEST_F(TarnwickProcess, CompatibilityValueOnlyWhenTheKeyExists)
{
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(TARNWICK_TEST_EXE, resolved), nullptr);
    const std::wstring valueName = Widen(resolved);
    using platform::CRegistryStore;
    using platform::E_HIVE;

    CChildProcess before;
    ASSERT_TRUE(Start(before, "before.txt"));
    ASSERT_EQ(before.Wait(30000), 0);
    EXPECT_FALSE(CRegistryStore::KeyExists(E_HIVE::CurrentUser, kCompatibilityKey, platform::KEY_READ));

    ASSERT_TRUE(CRegistryStore::CreateKey(E_HIVE::CurrentUser, kCompatibilityKey, platform::KEY_ALL_ACCESS));
    CChildProcess after;
    ASSERT_TRUE(Start(after, "after.txt"));
    ASSERT_EQ(after.Wait(30000), 0);
    uint32_t data = 0;
    EXPECT_TRUE(CRegistryStore::QueryDword(E_HIVE::CurrentUser, kCompatibilityKey, valueName, data,
                                           platform::KEY_READ));
    EXPECT_EQ(data, 1u);
    EXPECT_EQ(Output("after.txt"), "");
}

// The main window needs no network, no signature check and no locale
// library: none of those libraries is mapped while it is shown, in English
// and in a language with a catalog.
TEST_F(TarnwickProcess, MainWindowMapsNoNetworkCryptoOrLocaleLibrary)
{
    Set("TARNWICK_UI_SHELL", "headless");
    Set("TARNWICK_TEST_CLOSE_MS", "2500");
    for (const char* lang : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        Set("LC_ALL", lang);
        CChildProcess child;
        ASSERT_TRUE(Start(child, "out.txt"));
        ASSERT_TRUE(WaitForLockHolder(child.Pid(), 20000));
        // The lock comes before the window; the window is up well before it
        // is asked to close.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const std::string maps = ReadFileBytes("/proc/" + std::to_string(child.Pid()) + "/maps");
        ASSERT_TRUE(child.IsRunning());
        ASSERT_NE(maps.find("libcairo"), std::string::npos) << "the window's own drawing library is mapped";
        for (const char* library : {"libcurl", "libcrypto", "libssl", "libicu", "libboost_locale"}) {
            EXPECT_EQ(maps.find(library), std::string::npos) << library;
        }
        EXPECT_EQ(child.Wait(30000), 0);
    }
}

}  // namespace
