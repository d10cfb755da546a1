// The tool on what only Linux has: a target folder whose name is not UTF-8,
// and a full disk (a tmpfs of its own mount namespace).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FetchTool.h"

namespace {

TEST_F(FetchToolTest, TargetFolderThatIsNotUtf8IsRefused)
{
    m_server.AddPatternFile("/f.bin", 1000);
    const std::string notUtf8 = m_out.Path() + "/\xff\xfe";
    ASSERT_TRUE(MakeDirectory(notUtf8));
    EXPECT_EQ(Run({m_server.Url("/f.bin"), notUtf8}), 2) << Output();
    EXPECT_NE(Output().find("not valid UTF-8"), std::string::npos) << Output();
    EXPECT_EQ(m_server.CountRequests("/f.bin"), 0u);
}

// A full disk is told apart from other write failures: the tool writes into a
// 1 MiB tmpfs (its own mount namespace, gone when it ends).
TEST_F(FetchToolTest, FullDiskIsReportedAsSuch)
{
    m_server.AddPatternFile("/big.bin", 3000000, 4);
    const std::string mountPoint = m_out.File("small-disk");
    ASSERT_TRUE(MakeDirectory(mountPoint));
    const std::vector<std::string> mountOnly{"unshare", "-rm",     "sh", "-c", "mount -t tmpfs tmpfs \"$1\"",
                                             "sh",      mountPoint};
    if (CChildProcess::Run(mountOnly, m_log.File("mount.txt")) != 0) {
        GTEST_SKIP() << "this machine gives no mount namespace: " << ReadFileBytes(m_log.File("mount.txt"));
    }
    const int status = CChildProcess::Run(
        {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs \"$1\" && exec \"$2\" \"$3\" \"$1\"",
         "sh", mountPoint, kTool, m_server.Url("/big.bin")},
        NextOutputPath(), 120000);
    EXPECT_EQ(status, 4) << Output();
    EXPECT_NE(Output().find("no space left"), std::string::npos) << Output();
    EXPECT_EQ(ReadFileBytes(m_out.File("big.bin")), "");  // nothing beside the mount
}

}  // namespace
