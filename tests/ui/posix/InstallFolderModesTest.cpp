// Why a folder cannot be used when its mode, the user or the file system says
// no: modes of this user and of another (a child that became nobody), and a
// read-only mount (a child in its own user and mount namespace).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "ui/InstallFolder.h"

namespace {

const std::wstring kProduct = L"/Vantrel Reclaimix";

class FolderModes : public testing::Test {
protected:
    std::wstring Dir(const std::string& sub) { return Utf8ToWide(m_dir.File(sub)); }
    CTempDir m_dir;
};

// How a case of the reason table runs: in this process, as a user who is
// not root, or inside a read-only file system.
enum class E_RUN { Here, AsOtherUser, InReadOnlyMount };

// Writes a line to a file of /proc/self (the user namespace's maps).
bool WriteProcFile(const char* name, const std::string& text)
{
    const int fd = ::open(name, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In a forked child: a private user and mount namespace (as `unshare -rm`
// makes) with a read-only tmpfs over folder.
bool MountReadOnlyTmpfs(const std::string& folder)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
}

constexpr int kChildCannotRun = 255;

// The reasons of ValidateInstallFolder and CreateInstallFolder, found in a
// forked child so that its user or mounts differ from this process's; the
// child's status carries both (kChildCannotRun when it could not be set up).
int ReasonsInChild(E_RUN run, const std::wstring& typed, const std::string& mountOver)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (run == E_RUN::AsOtherUser) {
            // nobody: no rights on the fixture beyond everyone's.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(kChildCannotRun);
        } else if (!MountReadOnlyTmpfs(mountOver)) {
            ::_exit(kChildCannotRun);
        }
        const E_FOLDER_PROBLEM checked = ValidateInstallFolder(typed, L"", kProduct).problem;
        const E_FOLDER_PROBLEM made = CreateInstallFolder(typed + kProduct);
        ::_exit(static_cast<int>(checked) * 16 + static_cast<int>(made));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(FolderModes, ReasonsForAFolderOfThisUserOrAnother)
{
    // The read-only folder and its open neighbour; others may reach both.
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(m_dir.File("readonly").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(m_dir.File("readonly").c_str(), 0555), 0);
    ASSERT_EQ(::mkdir(m_dir.File("open").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(m_dir.File("open").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(m_dir.File("mount").c_str(), 0755), 0);
    const bool bRoot = ::geteuid() == 0;
    struct {
        std::wstring typed;
        E_RUN run;
        E_FOLDER_PROBLEM expected;
        const char* why;
    } cases[] = {
        // Root may write anywhere; a user who is not root may not.
        {Dir("readonly"), E_RUN::Here, bRoot ? E_FOLDER_PROBLEM::None : E_FOLDER_PROBLEM::NotAllowed,
         "mode 0555, this user"},
        {Dir("readonly"), E_RUN::AsOtherUser, E_FOLDER_PROBLEM::NotAllowed, "mode 0555, another user"},
        {Dir("readonly/deeper"), E_RUN::AsOtherUser, E_FOLDER_PROBLEM::NotAllowed, "below mode 0555"},
        {Dir("open"), E_RUN::AsOtherUser, E_FOLDER_PROBLEM::None, "mode 0777, another user"},
        {Dir("mount/sub"), E_RUN::InReadOnlyMount, E_FOLDER_PROBLEM::ReadOnly, "a read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.run == E_RUN::Here) {
            EXPECT_EQ(ValidateInstallFolder(c.typed, Dir("context"), kProduct).problem, c.expected);
            EXPECT_EQ(CreateInstallFolder(c.typed + kProduct), c.expected);
            continue;
        }
        if (c.run == E_RUN::AsOtherUser && !bRoot) {
            std::printf("[  SKIPPED ] %s: only root can run a check as another user\n", c.why);
            continue;
        }
        const int status = ReasonsInChild(c.run, c.typed, m_dir.File("mount"));
        if (status == kChildCannotRun) {
            std::printf(
                "[  SKIPPED ] %s: the system refused the child's %s\n", c.why,
                c.run == E_RUN::AsOtherUser ? "change of user" : "private read-only tmpfs (unshare -rm)");
            continue;
        }
        const int expected = static_cast<int>(c.expected);
        EXPECT_EQ(status, expected * 16 + expected) << "check " << status / 16 << ", make " << status % 16;
    }
    ::chmod(m_dir.File("readonly").c_str(), 0755);
}

}  // namespace
