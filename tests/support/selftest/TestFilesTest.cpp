// Checks of the test-file helpers: the pattern is the same whichever way it
// is produced, and the digest is SHA-256.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestFiles.h"

TEST(TestFilesTest, PatternFileDigestAndSlicesAgree) {
  EXPECT_EQ(Sha256OfString("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  CTempDir dir;
  const uint64_t nSize = (1 << 20) + 13;  // more than one write block, not word-aligned
  ASSERT_TRUE(WritePatternFile(dir.File("p.bin"), nSize, 9));
  const std::string strAll = PatternBytes(nSize, 9);
  EXPECT_EQ(ReadFileBytes(dir.File("p.bin")), strAll);
  EXPECT_EQ(Sha256OfFile(dir.File("p.bin")), Sha256OfString(strAll));
  EXPECT_NE(PatternBytes(64, 9), PatternBytes(64, 10));
  for (uint64_t nOffset : {0, 1, 7, 8, 1000003}) {
    char buffer[21];
    FillPattern(9, nOffset, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), strAll.substr(nOffset, sizeof buffer));
  }
  EXPECT_EQ(Sha256OfFile(dir.File("missing")), "");
}
