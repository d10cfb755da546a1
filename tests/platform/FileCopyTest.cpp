// Tests of the file copies that hold on every system: the append needs both
// files, and the small-file read takes at most its bound of a regular file.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileCopy.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using namespace platform;

namespace {

TEST(FileCopyTest, AppendNeedsBothFiles)
{
    CTempDir dir("tarnwick-copy");
    ASSERT_TRUE(WriteFileBytes(dir.File("a"), "a"));
    EXPECT_FALSE(AppendFile(dir.File("a"), dir.File("missing")));
    EXPECT_FALSE(AppendFile(dir.File("missing-target"), dir.File("a")));
    EXPECT_FALSE(PathExists(dir.File("missing-target")));
    EXPECT_EQ(ReadFileBytes(dir.File("a")), "a");
    // Names beyond ASCII are UTF-8 at this interface.
    ASSERT_TRUE(WriteFileBytes(dir.File("\xc3\xa9t\xc3\xa9"), "b"));
    EXPECT_TRUE(AppendFile(dir.File("a"), dir.File("\xc3\xa9t\xc3\xa9")));
    EXPECT_EQ(ReadFileBytes(dir.File("a")), "ab");
}

TEST(FileCopyTest, ReadsAtMostTheBoundOfARegularFile)
{
    CTempDir dir("tarnwick-copy");
    const std::string big(300, 'x');
    const std::string withNul("1\0" "2", 3);
    struct {
        const char* name;
        std::string content;
        size_t bound;
        std::string expected;
    } const cases[] = {
        {"short", "57.5\r\n", 128, "57.5\r\n"},
        {"longer than the bound", big, 128, big.substr(0, 128)},
        {"empty", "", 128, ""},
        {"with a NUL", withNul, 128, withNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileBytes(dir.File("p"), c.content));
        std::string data = "old";
        EXPECT_TRUE(ReadRegularFile(dir.File("p"), c.bound, data));
        EXPECT_EQ(data, c.expected);
    }
}

}  // namespace
