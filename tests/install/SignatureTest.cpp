// Package signatures: the trailer written by SignFile and what the check
// accepts, including the execute bit given only to a package that passed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TextHelpers.h"
#include "install/InstallTestSupport.h"
#include "platform/Signature.h"

namespace {

using platform::E_SIGNATURE;

std::string DemoPublicKey() { return platform::GetBuildSigningKey(); }

// An unopenable path maps to Unreadable without calling VerifyFileSignature, and the descriptor is
// closed after the check.
E_SIGNATURE Verify(const std::string& path, const std::string& pem)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return E_SIGNATURE::Unreadable;
    const E_SIGNATURE r = platform::VerifyFileSignature(fd, pem);
    close(fd);
    return r;
}

std::string Payload(size_t size)
{
    std::string data(size, '\0');
    // A fixed, non-constant pattern: byte i is (i*131+7) mod 251, so bytes 0, 1 and 2 are 7, 138
    // and 18.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

TEST(Signature, SignedFileVerifiesAndAnyChangeIsRefused)
{
    std::string foreignPrivate, foreignPublic;
    installtest::MakeForeignKey(foreignPrivate, foreignPublic);
    const std::string folder = installtest::NewFolder("sig");
    // 3 MiB + a bit: the digest is read in several blocks.
    const std::string payload = Payload(3 * 1024 * 1024 + 123);

    struct {
        const char* name;
        std::function<void(const std::string& path)> prepare;
        std::string verifyKey;
        E_SIGNATURE expected;
    } const cases[] = {
        {"valid", [](const std::string&) {}, DemoPublicKey(), E_SIGNATURE::Valid},
        {"payload byte changed",
         [&](const std::string& p) {
             std::string d = ReadFileBytes(p);
             // Flips one bit at the 2 MiB mark, inside the payload and past its first block.
             d[2 * 1024 * 1024] ^= 0x01;
             WriteFileBytes(p, d);
         },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"signature byte changed",
         [&](const std::string& p) {
             std::string d = ReadFileBytes(p);
             // The trailer starts right after the payload, so this offset changes a byte of the
             // signature itself.
             d[payload.size() + 10] ^= 0x80;
             WriteFileBytes(p, d);
         },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"byte appended after the trailer",
         [&](const std::string& p) { WriteFileBytes(p, ReadFileBytes(p) + "x"); },
         DemoPublicKey(), E_SIGNATURE::NoSignature},
        {"trailer removed", [&](const std::string& p) { WriteFileBytes(p, payload); }, DemoPublicKey(),
         E_SIGNATURE::NoSignature},
        {"checked with another key", [](const std::string&) {}, foreignPublic, E_SIGNATURE::Mismatch},
        {"signed with another key",
         [&](const std::string& p) { ASSERT_TRUE(platform::SignFile(Utf8ToWide(p), foreignPrivate)); },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"key text is not a key", [](const std::string&) {}, "-----BEGIN PUBLIC KEY-----\nnope\n",
         E_SIGNATURE::BadKey},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own freshly signed file, so one case's change cannot affect another.
        const std::string path = folder + "/pkg" + std::to_string(++n);
        ASSERT_TRUE(WriteFileBytes(path, payload));
        ASSERT_TRUE(platform::SignFile(Utf8ToWide(path), installtest::DemoPrivateKey()));
        // Signing appends a trailer of fixed size to the payload.
        ASSERT_EQ(ReadFileBytes(path).size(), payload.size() + platform::kSignatureTrailerSize);
        c.prepare(path);
        EXPECT_EQ(Verify(path, c.verifyKey), c.expected);
    }
}

TEST(Signature, SigningAgainReplacesTheTrailer)
{
    const std::string path = installtest::NewFolder("resign") + "/pkg";
    ASSERT_TRUE(WriteFileBytes(path, "payload"));
    ASSERT_TRUE(platform::SignFile(Utf8ToWide(path), installtest::DemoPrivateKey()));
    ASSERT_TRUE(platform::SignFile(Utf8ToWide(path), installtest::DemoPrivateKey()));
    // The second SignFile replaces the trailer instead of adding one, so the size is 7 plus one
    // trailer.
    EXPECT_EQ(ReadFileBytes(path).size(), 7 + platform::kSignatureTrailerSize);
    EXPECT_EQ(Verify(path, DemoPublicKey()), E_SIGNATURE::Valid);
    // A public key cannot sign.
    EXPECT_FALSE(platform::SignFile(Utf8ToWide(path), DemoPublicKey()));
}

TEST(Signature, VerifiedPackageGetsExecuteBitOnlyWhenValid)
{
    const std::string folder = installtest::NewFolder("verified");
    const std::string good = folder + "/good";
    const std::string bad = folder + "/bad";
    // Both copies start at mode 0644, so any execute bit seen afterwards was set by Open.
    ASSERT_TRUE(installtest::CopyFile(installtest::SignedSetup(), good, 0644));
    ASSERT_TRUE(installtest::CopyFile(installtest::UnsignedSetup(), bad, 0644));

    platform::CVerifiedPackage ok;
    EXPECT_TRUE(ok.Open(Utf8ToWide(good), DemoPublicKey()));
    EXPECT_EQ(ok.GetResult(), E_SIGNATURE::Valid);
    EXPECT_GE(ok.GetFd(), 0);
    EXPECT_TRUE(installtest::IsExecutable(good));

    platform::CVerifiedPackage refused;
    EXPECT_FALSE(refused.Open(Utf8ToWide(bad), DemoPublicKey()));
    EXPECT_EQ(refused.GetResult(), E_SIGNATURE::NoSignature);
    EXPECT_EQ(refused.GetFd(), -1);
    EXPECT_FALSE(installtest::IsExecutable(bad));

    // A link in the package's place is not followed.
    const std::string link = folder + "/link";
    // The link points at the valid package, so being refused as Unreadable shows that the link
    // itself is not followed.
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    platform::CVerifiedPackage linked;
    EXPECT_FALSE(linked.Open(Utf8ToWide(link), DemoPublicKey()));
    EXPECT_EQ(linked.GetResult(), E_SIGNATURE::Unreadable);

    platform::CVerifiedPackage missing;
    // A missing file makes Open fail.
    EXPECT_FALSE(missing.Open(Utf8ToWide(folder + "/none"), DemoPublicKey()));
}

}  // namespace
