// Setup package runner on Linux: FIFOs and links planted at the progress
// files' names, in the run folder and in the shared temp folder, are never
// read through, written through or waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

#include "install/ConfigOLInteractRun.h"
#include "platform/Folders.h"

namespace {

// Each case plants one object, runs QueryProgress under a 10 s limit, and checks three things: the
// value returned, how many values were recorded, and that the victim's bytes did not change. The
// expected value is 0 when the progress name does not hold a regular file, and otherwise the
// number that file holds.
TEST_F(ConfigOLInteractRun, ProgressReadsOnlyRegularFilesAndNeverWritesThroughALink)
{
    auto runner = MakeRunner("/nowhere/setup.exe");
    // This is the second name the cases plant at: the progress file's name with "1" appended.
    const std::string copy = m_strProgress + "1";
    const std::string victim = m_strFolder + "/victim.txt";
    const std::string victimText = "not the installer's\n";
    struct {
        const char* name;
        std::function<void()> plant;
        double value;
    } const cases[] = {
        {"FIFO as the progress file", [&] { ASSERT_EQ(mkfifo(m_strProgress.c_str(), 0600), 0); }, 0.0},
        {"link as the progress file",
         [&] {
             // The victim holds "57", so a result of 57 instead of 0 would mean QueryProgress read
             // through the link.
             ASSERT_TRUE(WriteFileBytes(victim, "57\n"));
             ASSERT_EQ(symlink(victim.c_str(), m_strProgress.c_str()), 0);
         },
         0.0},
        {"folder as the progress file", [&] { ASSERT_EQ(mkdir(m_strProgress.c_str(), 0700), 0); }, 0.0},
        {"link at the copy's name",
         [&] {
             // The progress file itself is regular here, so 57 is expected; only the object at the
             // copy's name is hostile.
             ASSERT_TRUE(WriteFileBytes(m_strProgress, "57\n"));
             ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
         },
         57.0},
        {"FIFO at the copy's name",
         [&] {
             // Opening a FIFO with no peer can block, so a hang here ends as a RunWithin timeout
             // rather than a stuck test.
             ASSERT_TRUE(WriteFileBytes(m_strProgress, "42\n"));
             ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0);
         },
         42.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself, not its target, and also clears a folder or FIFO left
        // by the previous case.
        std::filesystem::remove_all(m_strProgress);
        std::filesystem::remove_all(copy);
        // This restores the victim's text because the previous cases may have written to it.
        ASSERT_TRUE(WriteFileBytes(victim, victimText));
        c.plant();
        // The snapshot is taken after plant() because the link-as-progress case itself writes
        // "57\n" into the victim.
        const std::string victimBefore = ReadFileBytes(victim);
        // This is cleared so the size check below counts only this case's reports: one when a
        // value above 0 is expected, none otherwise.
        m_vecValues.clear();
        // Starting at -1 tells "never assigned" apart from a real 0.
        double value = -1;
        installtest::RunWithin(
            std::chrono::seconds(10), [&] { value = runner->QueryProgress(); }, "QueryProgress");
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(m_vecValues.size(), c.value > 0 ? 1u : 0u);
        EXPECT_EQ(ReadFileBytes(victim), victimBefore);
        if (c.value > 0) {
            // The old copy was replaced by a private regular file.
            struct stat st;
            ASSERT_EQ(lstat(copy.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    // This removes the last case's object so later tests do not find it at the progress names.
    std::filesystem::remove_all(m_strProgress);
    std::filesystem::remove_all(copy);
}

// A FIFO and links planted at the names the progress files once had in the
// shared temp folder (and at the name of the package's old temp file): a
// whole installation through the hub neither blocks on them nor writes
// through them, whether the run folder lies under XDG_RUNTIME_DIR or under
// the temp folder.
TEST_F(ConfigOLInteractRun, ObjectsPlantedInTheSharedTempFolderAreNeverUsed)
{
    // The trailing slash makes the planted names and c.parent below work as folder prefixes.
    const std::string temp = std::string(std::getenv("TMPDIR")) + "/";
    const std::string victim = m_strFolder + "/victim.txt";
    const std::string victimText = "someone else's file\n";
    const std::string fifo = temp + "progress.txt";
    const std::string link = temp + "progress.txt1";
    const std::string partLink = temp + "progress.txt.part";

    // This Config.ini maps qorvex_setup_free.exe to CConfigOLInteract, so the package copied below
    // is run by that runner.
    const std::string exeFolder = installtest::NewFolder("exe");
    std::filesystem::create_directories(exeFolder + "/skin_anima");
    ASSERT_TRUE(WriteFileBytes(exeFolder + "/skin_anima/Config.ini",
                               "[Config]\r\ninstall_software_defaultexe_name=/Reclaimix.exe\r\n"
                               "qorvex_setup_free.exe=CConfigOLInteract\r\n"));
    Singleton<CInstallPublic>::Instance().LoadConfig(Utf8ToWide(exeFolder + "/"));
    const std::string package = m_strFolder + "/qorvex_setup_free.exe";
    ASSERT_TRUE(installtest::CopyTestFile(installtest::SignedSetup(), package));

    // This is the folder RedirectFolders made with mode 0700 for the run's private folder.
    const std::string runtime = installtest::Root() + "/runtime";
    struct {
        const char* name;
        const char* xdgRuntimeDir;
        std::string parent;
    } const cases[] = {
        {"under XDG_RUNTIME_DIR", runtime.c_str(), runtime + "/"},
        {"under the temp folder", nullptr, temp},
    };
    // Each case installs into a fresh folder: product1, then product2.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the second case nullptr is passed, and c.parent there expects the run folder under
        // the temp folder.
        CScopedEnv xdg("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        // Removing the run folder makes it get created afresh under this case's parent.
        platform::RemoveRunFolder();
        // unlink removes the links themselves, leaving the victim in place.
        for (const std::string& path : {fifo, link, partLink}) unlink(path.c_str());
        ASSERT_TRUE(WriteFileBytes(victim, victimText));
        // This FIFO is writable by anyone, so opening it for writing would block with no reader;
        // the 60 s limit would catch that.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), partLink.c_str()), 0);
        const std::string dir = m_strFolder + "/product" + std::to_string(++n);
        UseInstallDir(dir, L"English", true);

        // These are shared between the hub's callbacks and this thread, and mtx guards all of
        // them.
        std::mutex mtx;
        std::condition_variable cv;
        std::vector<E_MSG_STEP> steps;
        std::vector<double> percents;
        installtest::RunWithin(
            std::chrono::seconds(60),
            [&] {
                CMsgManager hub;
                hub.QueueInstall(Utf8ToWide(package));
                ASSERT_EQ(hub.GetQueuedFiles().size(), 1u);
                hub.BeginSession(
                    [&](const _tagDownloadInfo& info) {
                        std::lock_guard<std::mutex> lock(mtx);
                        if (info.kind == 2) percents.push_back(info.percent);
                    },
                    [&](const CDownloadManager::MergeMap&, const E_MSG_STEP& step) {
                        std::lock_guard<std::mutex> lock(mtx);
                        steps.push_back(step);
                        // This wakes the wait below once the first step result arrives.
                        cv.notify_all();
                    },
                    [](const int&, const E_MSG_STEP&) {});
                hub.BeginInstall();
                std::unique_lock<std::mutex> lock(mtx);
                // The predicate also covers a step posted before the wait starts, and spurious
                // wakeups.
                cv.wait(lock, [&] { return !steps.empty(); });
            },
            "installation through the hub");

        // Exactly one step result is expected, and it must be a success.
        ASSERT_EQ(steps, std::vector<E_MSG_STEP>{MSG_STEP_INSTALL_OK});
        // A value strictly between 0 and 100 shows the progress file was read during the run, not
        // only at its ends.
        EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](double v) { return v > 0 && v < 100; }));

        // The package was told the progress file in the private run folder.
        const std::string runFolder = installtest::RunFolder();
        // Together, these two checks require a subfolder of c.parent, not c.parent itself.
        EXPECT_EQ(runFolder.compare(0, c.parent.size(), c.parent), 0) << runFolder;
        EXPECT_NE(runFolder, c.parent);
        const std::vector<std::string> argv = LoggedArgv(ReadFileBytes(dir + "/Innosetuplog.txt"));
        ASSERT_GE(argv.size(), 2u);
        EXPECT_EQ(argv[1], "/progress=" + runFolder + "progress.txt");
        struct stat st;
        ASSERT_EQ(stat(runFolder.c_str(), &st), 0);
        // The mask 07777 also keeps the setuid, setgid and sticky bits, so only exactly 0700
        // passes.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The hub removed its progress files after the last runner.
        EXPECT_FALSE(installtest::Exists(runFolder + "progress.txt"));
        EXPECT_FALSE(installtest::Exists(runFolder + "progress.txt1"));

        // The planted objects are as they were.
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        // Because lstat does not follow links, this sees the FIFO itself.
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        for (const std::string& path : {link, partLink}) {
            std::error_code ec;
            // With an error_code, a failure yields an empty path, so the check fails instead of
            // throwing.
            EXPECT_EQ(std::filesystem::read_symlink(path, ec).string(), victim) << path;
        }
        EXPECT_EQ(ReadFileBytes(victim), victimText);
    }
    // This cleans up the shared temp folder for later tests.
    for (const std::string& path : {fifo, link, partLink}) unlink(path.c_str());
    platform::RemoveRunFolder();
}

}  // namespace
