// Package signatures: the trailer written by SignFile and what the check
// accepts, including the execute bit given only to a package that passed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/Signature.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"

namespace {

using platform::E_SIGNATURE;

// The key built into the program; the valid case shows that files signed with the demo private key
// from DEMO_PRIVATE_KEY pass the check under it.
std::string DemoPublicKey() { return platform::GetBuildSigningKey(); }
std::string DemoPrivateKey() { return ReadFileBytes(DEMO_PRIVATE_KEY); }
// SignFile and CVerifiedPackage take wide paths while the file helpers take native ones, so each
// path is converted here.
std::wstring Wide(const std::string& path) { return platform::detail::FromNative(path); }

// A copy of a file with the given mode.
bool CopyWithMode(const std::string& from, const std::string& to, mode_t mode)
{
    const std::string bytes = ReadFileBytes(from);
    // An empty read counts as failure, so a missing sample file stops the test instead of
    // producing an empty copy; chmod sets the mode after the write, whatever mode the write
    // created the file with.
    return !bytes.empty() && WriteFileBytes(to, bytes) && chmod(to.c_str(), mode) == 0;
}

bool IsExecutable(const std::string& path)
{
    struct stat st;
    // Any of the owner, group or other execute bits counts.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) != 0;
}

E_SIGNATURE Verify(const std::string& path, const std::string& pem)
{
    // When the file will not open, Unreadable is returned without calling the check; otherwise the
    // descriptor is closed whatever the result.
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return E_SIGNATURE::Unreadable;
    const E_SIGNATURE r = platform::VerifyFileSignature(fd, pem);
    close(fd);
    return r;
}

std::string Payload(size_t size)
{
    std::string data(size, '\0');
    // A pattern that repeats every 251 bytes rather than on a power-of-two stride; for example,
    // bytes 0, 1 and 2 are 7, 138 and 18.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

TEST(Signature, SignedFileVerifiesAndAnyChangeIsRefused)
{
    std::string foreignPrivate, foreignPublic;
    ASSERT_TRUE(MakeEd25519KeyPair(foreignPrivate, foreignPublic));
    CTempDir dir;
    const std::string folder = dir.Path();
    // 3 MiB + a bit: the digest is read in several blocks.
    const std::string payload = Payload(3 * 1024 * 1024 + 123);

    // Each case starts from a freshly signed copy; prepare spoils it in one way, and the table
    // gives the key to check with and the result expected.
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
             // Flips the low bit of a byte 2 MiB in, well inside the payload and far from its
             // start.
             d[2 * 1024 * 1024] ^= 0x01;
             WriteFileBytes(p, d);
         },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"signature byte changed",
         [&](const std::string& p) {
             std::string d = ReadFileBytes(p);
             // Flips the top bit of a byte ten past the payload's end, inside the trailer.
             d[payload.size() + 10] ^= 0x80;
             WriteFileBytes(p, d);
         },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"byte appended after the trailer",
         [&](const std::string& p) { WriteFileBytes(p, ReadFileBytes(p) + "x"); }, DemoPublicKey(),
         E_SIGNATURE::NoSignature},
        {"trailer removed", [&](const std::string& p) { WriteFileBytes(p, payload); }, DemoPublicKey(),
         E_SIGNATURE::NoSignature},
        {"checked with another key", [](const std::string&) {}, foreignPublic, E_SIGNATURE::Mismatch},
        {"signed with another key",
         [&](const std::string& p) { ASSERT_TRUE(platform::SignFile(Wide(p), foreignPrivate)); },
         DemoPublicKey(), E_SIGNATURE::Mismatch},
        {"key text is not a key", [](const std::string&) {}, "-----BEGIN PUBLIC KEY-----\nnope\n",
         E_SIGNATURE::BadKey},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, pkg1, pkg2 and so on, so no case sees another case's
        // changes.
        const std::string path = folder + "/pkg" + std::to_string(++n);
        ASSERT_TRUE(WriteFileBytes(path, payload));
        ASSERT_TRUE(platform::SignFile(Wide(path), DemoPrivateKey()));
        // Signing appends exactly kSignatureTrailerSize bytes, and the cases that change or strip
        // bytes rely on that layout.
        ASSERT_EQ(ReadFileBytes(path).size(), payload.size() + platform::kSignatureTrailerSize);
        // prepare runs only after the size check, so re-signing with the foreign key replaces the
        // trailer rather than adding a second one.
        c.prepare(path);
        EXPECT_EQ(Verify(path, c.verifyKey), c.expected);
    }
}

TEST(Signature, SigningAgainReplacesTheTrailer)
{
    CTempDir dir;
    const std::string path = dir.File("pkg");
    ASSERT_TRUE(WriteFileBytes(path, "payload"));
    ASSERT_TRUE(platform::SignFile(Wide(path), DemoPrivateKey()));
    // Signing a signed file replaces its trailer: after two signings the 7-byte payload carries
    // one trailer, not two.
    ASSERT_TRUE(platform::SignFile(Wide(path), DemoPrivateKey()));
    EXPECT_EQ(ReadFileBytes(path).size(), 7 + platform::kSignatureTrailerSize);
    EXPECT_EQ(Verify(path, DemoPublicKey()), E_SIGNATURE::Valid);
    // A public key cannot sign.
    EXPECT_FALSE(platform::SignFile(Wide(path), DemoPublicKey()));
}

TEST(Signature, VerifiedPackageGetsExecuteBitOnlyWhenValid)
{
    CTempDir dir;
    const std::string folder = dir.Path();
    const std::string good = folder + "/good";
    const std::string bad = folder + "/bad";
    // Both copies start without execute bits, so any execute bit seen later was given by Open.
    ASSERT_TRUE(CopyWithMode(std::string(SAMPLE_SETUP_DIR) + "/qorvex_setup_free.exe", good, 0644));
    ASSERT_TRUE(CopyWithMode(std::string(SAMPLE_SETUP_DIR) + "/sample-setup", bad, 0644));

    platform::CVerifiedPackage ok;
    EXPECT_TRUE(ok.Open(Wide(good), DemoPublicKey()));
    EXPECT_EQ(ok.GetResult(), E_SIGNATURE::Valid);
    // A valid package keeps an open descriptor, while a refused one reports -1.
    EXPECT_GE(ok.GetFd(), 0);
    EXPECT_TRUE(IsExecutable(good));

    platform::CVerifiedPackage refused;
    EXPECT_FALSE(refused.Open(Wide(bad), DemoPublicKey()));
    EXPECT_EQ(refused.GetResult(), E_SIGNATURE::NoSignature);
    EXPECT_EQ(refused.GetFd(), -1);
    EXPECT_FALSE(IsExecutable(bad));

    // A link in the package's place is not followed.
    const std::string link = folder + "/link";
    // The link points at the package that just passed, so its refusal as Unreadable comes from the
    // link itself.
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    platform::CVerifiedPackage linked;
    EXPECT_FALSE(linked.Open(Wide(link), DemoPublicKey()));
    EXPECT_EQ(linked.GetResult(), E_SIGNATURE::Unreadable);

    platform::CVerifiedPackage missing;
    EXPECT_FALSE(missing.Open(Wide(folder + "/none"), DemoPublicKey()));
}

// What was checked is what runs: rewriting the file in place after the check
// changes nothing behind the package's descriptor, which cannot be written.
TEST(Signature, VerifiedPackageKeepsTheCheckedBytesWhenTheFileIsRewritten)
{
    CTempDir dir;
    const std::string good = dir.Path() + "/good";
    ASSERT_TRUE(CopyWithMode(std::string(SAMPLE_SETUP_DIR) + "/qorvex_setup_free.exe", good, 0644));
    // The bytes as they were checked, kept to compare with what the descriptor holds after the
    // rewrite.
    const std::string checked = ReadFileBytes(good);
    ASSERT_FALSE(checked.empty());

    platform::CVerifiedPackage package;
    ASSERT_TRUE(package.Open(Wide(good), DemoPublicKey()));

    // Same file, same size, other bytes.
    const std::string other(checked.size(), 'x');
    const int file = open(good.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    // Rewriting from offset 0 with the same length keeps the file's size at its path, so only the
    // content differs.
    ASSERT_EQ(pwrite(file, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    close(file);
    ASSERT_EQ(ReadFileBytes(good), other);

    // Reading through /proc/self/fd opens whatever the descriptor refers to, not whatever is now
    // at the path.
    const std::string behind = ReadFileBytes("/proc/self/fd/" + std::to_string(package.GetFd()));
    EXPECT_TRUE(behind == checked) << "the package's descriptor no longer holds the checked bytes";

    // The descriptor is read-only, and the copy behind it refuses writes
    // through any other descriptor too.
    EXPECT_EQ(fcntl(package.GetFd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    // The open itself is expected to succeed; the refusal comes at the write.
    const int writer = open(("/proc/self/fd/" + std::to_string(package.GetFd())).c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(pwrite(writer, "x", 1, 0), -1);
    close(writer);
}

}  // namespace
