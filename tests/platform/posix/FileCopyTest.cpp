// Tests of the Linux file copies: the append that joins part files (kernel
// copy, the buffered copy where the kernel refuses, short and failed steps)
// and the small-file read and copy for files a child process writes: only
// regular files, never through a link or a FIFO, never blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/FileCopy.h"
#include "platform/ReturnsAtOnce.h"
#include "platform/TestHelpers.h"
#include "support/KernelCopyScript.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// Uses lstat, so a dangling link still counts as existing; only a name with nothing under it gives
// false.
bool FileExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A call that must not block: under 1 s, and the program ends at 2 s.
bool ReturnsAtOnce(const std::function<void()>& fn)
{
    return platform_test::ReturnsAtOnce(fn, std::chrono::seconds(1), std::chrono::seconds(2));
}

using Script = _tagCopyScript;

// A source that spans several fallback buffers and does not end on a page.
const size_t kSourceSize = 2 * kFallbackBufferSize + kFallbackBufferSize / 2 + 7;

// Each case scripts the kernel copy calls. Whether the kernel copies all at once, in short or
// interrupted steps, or refuses with EXDEV, ENOSYS, EINVAL or EOPNOTSUPP at once or part-way, the
// destination must end as head followed by the whole tail.
TEST(FileCopyTest, AppendJoinsTheWholeSourceWhateverTheKernelDoes)
{
    CTempDir dir("tarnwick-copy");
    const std::string dst = dir.File("setup.exe");
    const std::string src = dir.File("setup.exe_1");
    // 70001 bytes is not a multiple of the page size, so the appended part starts at an unaligned
    // offset.
    const std::string head = PatternBytes(70001, 3);
    const std::string tail = PatternBytes(kSourceSize, 4);
    struct {
        const char* name;
        _tagCopyScript script;
        // True where the script makes the kernel refuse, so the append has to finish through its
        // buffered copy.
        bool kernelRefuses;
    } const cases[] = {
        {"the system's copy", Script(), false},
        {"short steps", Script().StepsOf(4099), false},
        {"interrupted steps", Script().StepsOf(100000).Interrupted(), false},
        {"refused at once (another file system)", Script::FailAfter(0, EXDEV), true},
        {"refused at once (no such call)", Script::FailAfter(0, ENOSYS), true},
        {"refused at once (special file)", Script::FailAfter(0, EINVAL), true},
        {"refused at once (not offered)", Script::FailAfter(0, EOPNOTSUPP), true},
        {"refused part-way", Script::FailAfter(300001, EXDEV).StepsOf(65536), true},
        {"interrupted, then refused part-way",
         Script::FailAfter(999999, EOPNOTSUPP).StepsOf(65536).Interrupted(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten for every case, so no earlier append carries over.
        ASSERT_TRUE(WriteFileBytes(dst, head));
        ASSERT_TRUE(WriteFileBytes(src, tail));
        CKernelCopyScript script(c.script);
        EXPECT_TRUE(AppendFile(dst, src));
        // Comparing with == inside EXPECT_TRUE keeps multi-buffer contents out of the failure
        // message; only the size is printed.
        EXPECT_TRUE(ReadFileBytes(dst) == head + tail) << "size " << ReadFileBytes(dst).size();
        EXPECT_EQ(ReadFileBytes(src), tail);
        // After a refusal the rest goes through the buffer, never the kernel again.
        EXPECT_EQ(script.Trace().bFailed, c.kernelRefuses);
        EXPECT_EQ(script.Trace().nStepsAfterFailure, 0);
        // Only when the kernel never refused must it have copied the whole tail. After a refusal
        // part of the tail went through the buffer, so nCopied is not checked.
        if (!c.kernelRefuses) {
            EXPECT_EQ(script.Trace().nCopied, static_cast<int64_t>(tail.size()));
        }
    }
}

// Real errors, or a source that ends or shrinks before its size, must make the append return
// false. The kernel must get no further step after the failure.
TEST(FileCopyTest, AppendFailsOnAFailedOrShortCopy)
{
    CTempDir dir("tarnwick-copy");
    const std::string dst = dir.File("setup.exe");
    const std::string src = dir.File("setup.exe_1");
    const std::string head = PatternBytes(1000, 5);
    const std::string tail = PatternBytes(kSourceSize, 6);
    struct {
        const char* name;
        _tagCopyScript script;
    } const cases[] = {
        {"input/output error at once", Script::FailAfter(0, EIO)},
        {"disk full part-way", Script::FailAfter(500000, ENOSPC).StepsOf(65536)},
        {"file too large part-way", Script::FailAfter(123457, EFBIG)},
        {"source ends early", Script::EndAfter(400000).StepsOf(65536)},
        {"source ends before the first byte", Script::EndAfter(0)},
        {"source shrinks before the buffered rest", Script::FailAfter(200000, EXDEV).ShrinkingOnFail(src)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dst, head));
        ASSERT_TRUE(WriteFileBytes(src, tail));
        CKernelCopyScript script(c.script);
        EXPECT_FALSE(AppendFile(dst, src));
        EXPECT_EQ(script.Trace().nStepsAfterFailure, 0);
        // What was written is a prefix of the join, never other bytes.
        const std::string joined = head + tail;
        const std::string written = ReadFileBytes(dst);
        // The written bytes must be shorter than the join and equal to its start, so a failed
        // append leaves a cut-off join, never bytes out of order.
        EXPECT_LT(written.size(), joined.size());
        EXPECT_TRUE(joined.compare(0, written.size(), written) == 0);
    }
}

TEST(FileCopyTest, AppendAcrossFileSystemsFallsBackByItself)
{
    // Memory-backed /dev/shm against the test folder's disk: the kernel may
    // refuse the copy between them, and the append must not care.
    std::unique_ptr<CTempDir> shm;
    {
        // TMPDIR is changed only inside this block, so only the first temp folder is made under
        // /dev/shm and the second under the usual temp folder.
        CScopedEnv tmp("TMPDIR", "/dev/shm");
        shm = std::make_unique<CTempDir>("tarnwick-copy");
    }
    CTempDir dir("tarnwick-copy");
    // An empty path means no temp folder could be made under /dev/shm.
    if (shm->Path().empty()) {
        GTEST_SKIP() << "no /dev/shm to copy from";
    }
    const std::string src = shm->File("part");
    const std::string dst = dir.File("target");
    const std::string tail = PatternBytes(kSourceSize, 8);
    ASSERT_TRUE(WriteFileBytes(src, tail));
    ASSERT_TRUE(WriteFileBytes(dst, "head"));
    EXPECT_TRUE(AppendFile(dst, src));
    EXPECT_TRUE(ReadFileBytes(dst) == "head" + tail);
}

// Every source that is not a regular file, including a link to a good one, must be refused by both
// the bounded read and the copy without blocking.
TEST(FileCopyTest, SourcesThatAreNoRegularFileAreRefusedAtOnce)
{
    CTempDir dir("tarnwick-copy");
    ASSERT_TRUE(WriteFileBytes(dir.File("regular"), "57"));
    // A FIFO with no writer would block a plain open for reading, which the time limit would
    // catch.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.File("regular").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("fifo").c_str(), dir.File("link-to-fifo").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    for (const char* name : {"fifo", "link", "link-to-fifo", "folder", "missing"}) {
        SCOPED_TRACE(name);
        const std::string src = dir.File(name);
        const std::string dst = dir.File("copy");
        std::string data = "old";
        // The flags start true and the data starts as "old", so the checks show that the calls
        // really set them.
        bool read = true, copied = true;
        EXPECT_TRUE(ReturnsAtOnce([&] { read = ReadRegularFile(src, 128, data); }));
        EXPECT_FALSE(read);
        EXPECT_TRUE(data.empty());
        // A stale copy is planted each time to show that a refused source still removes the
        // destination.
        ASSERT_TRUE(WriteFileBytes(dst, "stale copy"));
        EXPECT_TRUE(ReturnsAtOnce([&] { copied = CopyRegularFile(src, dst, 4096); }));
        EXPECT_FALSE(copied);
        EXPECT_FALSE(FileExists(dst));  // the stale copy is gone either way
    }
    // The file behind "link" must stay untouched.
    EXPECT_EQ(ReadFileBytes(dir.File("regular")), "57");
}

TEST(FileCopyTest, CopyIsANewPrivateFileWhateverWasAtItsName)
{
    CTempDir dir("tarnwick-copy");
    const std::string src = dir.File("progress.txt");
    const std::string dst = dir.File("progress.txt1");
    const std::string victim = dir.File("victim");
    ASSERT_TRUE(WriteFileBytes(src, "42.5\r\n"));
    struct {
        const char* name;
        std::function<void()> plant;
    } const cases[] = {
        {"nothing", [] {}},
        {"an old copy", [&] { ASSERT_TRUE(WriteFileBytes(dst, "an older and longer copy")); }},
        {"a link", [&] { ASSERT_EQ(symlink(victim.c_str(), dst.c_str()), 0); }},
        {"a dangling link", [&] { ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dst.c_str()), 0); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(dst.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The victim is rewritten every case, so a copy written through the link would show as
        // changed contents.
        ASSERT_TRUE(WriteFileBytes(victim, "someone else's"));
        // Clears the previous case's copy, so each plant starts with nothing at the copy's name.
        unlink(dst.c_str());
        c.plant();
        bool copied = false;
        EXPECT_TRUE(ReturnsAtOnce([&] { copied = CopyRegularFile(src, dst, 4096); }));
        EXPECT_TRUE(copied);
        struct stat st;
        ASSERT_EQ(lstat(dst.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Whatever was at the name before, the copy must be a regular file with mode exactly 0600.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFileBytes(dst), "42.5\r\n");
        EXPECT_EQ(ReadFileBytes(victim), "someone else's");
        // Copying over a dangling link must not create the link's target.
        EXPECT_FALSE(FileExists(dir.File("nowhere")));
    }
    // The bound holds for the copy too; a folder at the copy's name stays.
    ASSERT_TRUE(WriteFileBytes(src, std::string(10000, '7')));
    // The 10000-byte source is cut at the 4096-byte bound, and the copy still counts as a success.
    EXPECT_TRUE(CopyRegularFile(src, dst, 4096));
    EXPECT_EQ(ReadFileBytes(dst), std::string(4096, '7'));
    unlink(dst.c_str());
    ASSERT_EQ(mkdir(dst.c_str(), 0700), 0);
    // A folder at the copy's name is neither replaced nor removed, and the copy fails.
    EXPECT_FALSE(CopyRegularFile(src, dst, 4096));
    struct stat st;
    ASSERT_EQ(lstat(dst.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
