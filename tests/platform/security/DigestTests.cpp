#include "platform/security/Digest.h"
#include "platform/security/HMAC.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

using namespace platform;

namespace {

std::string repeated(char c, std::size_t count)
{
    return std::string(count, c);
}

std::string counting(std::uint8_t from, std::uint8_t to)
{
    std::string bytes;
    for (unsigned b = from; b <= to; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// RFC 1321 appendix A.5, FIPS 180-2 appendix examples, plus the empty input.
TEST(Digest, KnownAnswers)
{
    struct Case {
        DigestAlgorithm algorithm;
        std::string input;
        const char* hex;
    } cases[] = {
        { DigestAlgorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { DigestAlgorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { DigestAlgorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { DigestAlgorithm::MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a" },
        { DigestAlgorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { DigestAlgorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { DigestAlgorithm::SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { DigestAlgorithm::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { DigestAlgorithm::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { DigestAlgorithm::SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(digestHex(c.algorithm, c.input), c.hex) << c.input;
        Data raw = digest(c.algorithm, c.input);
        EXPECT_EQ(raw.size(), digestLength(c.algorithm));
        EXPECT_EQ(hexString(raw), c.hex);
    }
    // Bytes and text of the same content agree; a NUL and high bytes digest as they are.
    Data bytes { 'a', 0, 0xff };
    EXPECT_EQ(md5Hex(bytes), md5Hex(std::string_view("a\0\xff", 3)));
    EXPECT_NE(md5Hex(bytes), md5Hex("a"));
}

TEST(Digest, PiecewiseEqualsWholeAndRestartsAfterFinish)
{
    // The million-'a' answers of FIPS 180-2, fed in uneven pieces.
    struct Case {
        DigestAlgorithm algorithm;
        const char* hex;
    } cases[] = {
        { DigestAlgorithm::MD5, "7707d6ae4e027c70eea2a935c2296f21" },
        { DigestAlgorithm::SHA1, "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
        { DigestAlgorithm::SHA256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    const std::string block = repeated('a', 999);
    for (const auto& c : cases) {
        Digester digester(c.algorithm);
        for (int i = 0; i < 1000; ++i)
            digester.update(block);
        digester.update(repeated('a', 1000));
        EXPECT_EQ(hexString(digester.finish()), c.hex);
        digester.update("abc");
        EXPECT_EQ(hexString(digester.finish()), digestHex(c.algorithm, "abc"));
    }
}

// RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256), the untruncated cases.
TEST(HMAC, KnownAnswers)
{
    const std::string key20 = repeated('\x0b', 20);
    const std::string keyAA20 = repeated('\xaa', 20);
    const std::string key25 = counting(1, 25);
    const std::string largeKeyFirst = "Test Using Larger Than Block-Size Key - Hash Key First";
    struct Case {
        DigestAlgorithm algorithm;
        std::string key;
        std::string message;
        const char* hex;
    } cases[] = {
        { DigestAlgorithm::SHA1, key20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { DigestAlgorithm::SHA1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { DigestAlgorithm::SHA1, keyAA20, repeated('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3" },
        { DigestAlgorithm::SHA1, key25, repeated('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da" },
        { DigestAlgorithm::SHA1, repeated('\xaa', 80), largeKeyFirst, "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        { DigestAlgorithm::SHA1, repeated('\xaa', 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
            "e8e99d0f45237d786d6bbaa7965c7808bbff1a91" },
        // An empty key is legal: OAuth signs with "&" alone only when both secrets are
        // empty, but other callers may pass nothing at all.
        { DigestAlgorithm::SHA1, "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d" },
        { DigestAlgorithm::SHA256, key20, "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { DigestAlgorithm::SHA256, "Jefe", "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { DigestAlgorithm::SHA256, keyAA20, repeated('\xdd', 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
        { DigestAlgorithm::SHA256, key25, repeated('\xcd', 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b" },
        { DigestAlgorithm::SHA256, repeated('\xaa', 131), largeKeyFirst,
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
        { DigestAlgorithm::SHA256, repeated('\xaa', 131),
            "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
            "to be hashed before being used by the HMAC algorithm.",
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexString(hmac(c.algorithm, c.key, c.message)), c.hex) << c.message;

    EXPECT_EQ(hmacSHA1("Jefe", "what do ya want for nothing?").size(), 20u);
    EXPECT_EQ(hmacSHA256("Jefe", "what do ya want for nothing?").size(), 32u);
}

}

namespace {
std::atomic<bool> inForkedChild { false };
}

// A forked child keeps only the thread that forked it: what the test program's other
// threads hold (GLib's bus worker, which a keychain test starts) looks leaked to the leak
// checker at the child's exit. The child's verdict is whether its exit is clean, not that.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker asks.
extern "C" __attribute__((used, visibility("default"))) int __lsan_is_turned_off()
{
    return inForkedChild ? 1 : 0;
}

// A process may end while a thread of it still hashes (the analytics session starts on
// its own thread): the exit must not pull the digests' tables from under it.
TEST(Digest, AProcessEndsCleanlyWhileAThreadStillHashes)
{
    constexpr int kExits = 40;
    int unclean = 0;
    for (int i = 0; i < kExits && unclean == 0; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            inForkedChild = true;
            std::atomic<bool> hashing { false };
            std::thread([&hashing] {
                for (;;) {
                    (void)sha1Hex("the device's identifier");
                    hashing = true;
                }
            }).detach();
            while (!hashing) { }
            std::exit(0);
        }
        // An exit that crashes may hang in the crash report instead of ending: one that
        // has not ended after a while is unclean too.
        int status = 0;
        const bool ended = testsupport::runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20);
        if (!ended) {
            ::kill(child, SIGKILL);
            (void)::waitpid(child, &status, 0);
        }
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++unclean;
    }
    EXPECT_EQ(unclean, 0) << "an exit while a thread hashed did not end cleanly";
}
