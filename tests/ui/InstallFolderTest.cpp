// The folder rules of the main window: the default product folder, the
// picker's result, the check of a typed folder and why a folder is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/InstallFolder.h"

namespace {

const std::wstring kProduct = L"/Vantrel Reclaimix";

TEST(InstallFolder, DefaultFolderRule)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"/opt", L"/opt/Vantrel Reclaimix"},
        {L"/opt/", L"/opt/Vantrel Reclaimix"},
        {L"/opt///", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix/", L"/opt/Vantrel Reclaimix"},
        {L"/opt/Vantrel Reclaimix2", L"/opt/Vantrel Reclaimix2/Vantrel Reclaimix"},
        {L"/opt/vantrel reclaimix", L"/opt/vantrel reclaimix/Vantrel Reclaimix"},
        {L"/", L"/Vantrel Reclaimix"},
        {L"//", L"/Vantrel Reclaimix"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplyDefaultFolderRule(c.in, kProduct), c.out) << WideToUtf8(c.in);
}

TEST(InstallFolder, PickerResult)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"/home/u", L"/home/u/Vantrel Reclaimix"},
        {L"/home/u/", L"/home/u/Vantrel Reclaimix"},
        {L"/home/u/Vantrel Reclaimix", L"/home/u/Vantrel Reclaimix"},
        {L"/", L"/Vantrel Reclaimix"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderFromPicker(c.in, kProduct), c.out) << WideToUtf8(c.in);
}

class TypedFolder : public testing::Test {
protected:
    std::wstring Dir(const std::string& sub) { return Utf8ToWide(m_dir.File(sub)); }
    CTempDir m_dir;
};

bool Exists(const std::wstring& path)
{
    struct stat st;
    return ::stat(WideToUtf8(path).c_str(), &st) == 0;
}

TEST_F(TypedFolder, ReplacedOrKeptAndMadeOnlyWhenAsked)
{
    const std::wstring context = Dir("context");
    const std::wstring fromContext = context + kProduct;
    struct {
        std::wstring typed;
        std::wstring expected;
        const char* why;
    } cases[] = {
        {L"", fromContext, "empty"},
        {L" \t\r\n\f\v", fromContext, "only white space: too short"},
        {L"a", fromContext, "relative, one character"},
        {L"ab", fromContext, "relative, two characters"},
        {L"apps/tools", fromContext, "relative"},
        {L"~/apps", fromContext, "no shell expansion: relative"},
        {Dir("apps"), Dir("apps") + kProduct, "a parent folder gets the product folder"},
        {Dir("apps/"), Dir("apps") + kProduct, "trailing separator"},
        {Dir("own") + kProduct, Dir("own") + kProduct, "already the product folder"},
        {L"  \t" + Dir("spaced") + L" \n", Dir("spaced") + kProduct, "surrounding white space"},
    };
    for (const auto& c : cases) {
        const bool existed = Exists(c.expected);
        const TInstallFolder chosen = ValidateInstallFolder(c.typed, context, kProduct);
        EXPECT_EQ(chosen.folder, c.expected) << c.why;
        EXPECT_EQ(chosen.problem, E_FOLDER_PROBLEM::None) << c.why;
        EXPECT_EQ(Exists(c.expected), existed) << c.why << ": the check made the folder";
        EXPECT_EQ(CreateInstallFolder(chosen.folder), E_FOLDER_PROBLEM::None) << c.why;
        EXPECT_TRUE(Exists(c.expected)) << c.why << ": the folder was not made";
    }
}

TEST_F(TypedFolder, LengthLimitsOfADrivePath)
{
    const std::wstring context = Dir("context");
    // 258 characters is the longest a native path may be (260 for a drive
    // path), product folder included.
    std::wstring longest = Dir("") + L"x";
    longest += std::wstring(258 - longest.size() - kProduct.size(), L'y');
    const TInstallFolder fits = ValidateInstallFolder(longest, context, kProduct);
    EXPECT_EQ(fits.problem, E_FOLDER_PROBLEM::None);
    EXPECT_EQ(fits.folder, longest + kProduct);
    // One more character: the typed parent fits, the product folder does not.
    EXPECT_EQ(ValidateInstallFolder(longest + L"z", context, kProduct).problem, E_FOLDER_PROBLEM::TooLong);
    // A typed text over the limit is refused, not replaced by the context's folder.
    const std::wstring overLimit = Dir("") + std::wstring(300, L'a');
    EXPECT_EQ(ValidateInstallFolder(overLimit, context, kProduct).problem, E_FOLDER_PROBLEM::TooLong);
    EXPECT_EQ(CreateInstallFolder(overLimit), E_FOLDER_PROBLEM::TooLong);
    EXPECT_FALSE(Exists(context));
}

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

TEST_F(TypedFolder, ReasonsForAFolderThatCannotBeUsed)
{
    ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), "not a folder"));
    ASSERT_EQ(::mkdir(m_dir.File("parent").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(m_dir.File("parent/Vantrel Reclaimix"), "a file with the product's name"));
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
        {Dir("file/sub"), E_RUN::Here, E_FOLDER_PROBLEM::NotAFolder, "a file on the path"},
        {Dir("file"), E_RUN::Here, E_FOLDER_PROBLEM::NotAFolder, "a file as the parent"},
        {Dir("parent"), E_RUN::Here, E_FOLDER_PROBLEM::NotAFolder, "a file where the product folder goes"},
        {Dir(std::string(NAME_MAX + 1, 'n')), E_RUN::Here, E_FOLDER_PROBLEM::TooLong, "a name over NAME_MAX"},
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

TEST_F(TypedFolder, TheContextsFolderIsCheckedToo)
{
    // An installed product's folder this user cannot use is no way out.
    ASSERT_TRUE(WriteFileBytes(m_dir.File("file"), ""));
    const TInstallFolder chosen = ValidateInstallFolder(L"relative", Dir("file/installed"), kProduct);
    EXPECT_EQ(chosen.problem, E_FOLDER_PROBLEM::NotAFolder);
    EXPECT_EQ(chosen.folder, Dir("file/installed") + kProduct);
}

}  // namespace
