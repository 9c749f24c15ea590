/*
 * Tests release signature checks. VerifySignature checks a signature over a message,
 * VerifyFileSignature does the same over a file's bytes on disk, and a further test checks the
 * public key the build embeds. SigningKey from the test support makes fresh key pairs to sign
 * with. Each message case also checks that OpenSSL's error queue is left empty.
 */
#include "UpdateTestSupport.h"
#include "update/ReleaseKey.h"
#include "update/ReleaseSignature.h"

#include <openssl/err.h>

using namespace updatetest;
using nettest::ReadFile;
using nettest::WriteFile;

namespace {

// Toggles the lowest bit of the byte at `at`, so exactly one bit differs; `at` must lie inside the
// text.
std::string Flipped(std::string text, std::size_t at)
{
    text[at] = static_cast<char>(text[at] ^ 1);
    return text;
}

// An EC key: a real public key, but not of the kind releases are signed with.
std::string EcPublicPem()
{
    // Generates a P-256 key and writes its public half as PEM into a memory BIO. Any failure gives
    // an empty string, which the test asserts against.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                             EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return {};
    char* data = nullptr;
    // The data pointer refers into the BIO's own buffer, so it is copied into a string before the
    // BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Only the exact message, its full-length signature and the matching public key of the signing
// kind pass. One flipped bit, a signature cut to 63 bytes or extended by one, an empty signature,
// another key's signature, a key of another kind, an unparseable key or no key all fail. An empty
// message passes when it was actually signed.
TEST(ReleaseSignature, OnlyTheSignatureOfThisMessageByThisKeyPasses)
{
    const SigningKey key;
    const SigningKey other;
    ASSERT_TRUE(key.Valid() && other.Valid());
    const std::string message = "corvane_2.0_amd64.deb bytes";
    const std::string signature = key.Sign(message);
    ASSERT_EQ(signature.size(), kSignatureBytes);
    const std::string pem = key.PublicPem();
    const std::string ecPem = EcPublicPem();
    ASSERT_FALSE(ecPem.empty());
    struct Case { const char* name; std::string message; std::string signature; std::string key; bool ok; };
    const Case cases[] = {
        {"signed", message, signature, pem, true},
        {"an empty message, signed", "", key.Sign(""), pem, true},
        {"one bit of the message changed", Flipped(message, 3), signature, pem, false},
        {"one bit of the signature changed", message, Flipped(signature, 40), pem, false},
        {"another key's signature", message, other.Sign(message), pem, false},
        {"checked with another key", message, signature, other.PublicPem(), false},
        {"signature cut short", message, signature.substr(0, 63), pem, false},
        {"signature with a byte more", message, signature + "\n", pem, false},
        {"no signature", message, "", pem, false},
        {"a key of another kind", message, signature, ecPem, false},
        {"a broken key", message, signature, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", false},
        {"no key", message, signature, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VerifySignature(c.message, c.signature, c.key), c.ok) << c.name;
        // A failed check must not leave OpenSSL errors for the next TLS
        // handshake on this thread to trip over.
        EXPECT_EQ(ERR_peek_error(), 0u) << c.name;
    }
}

class FileSignature : public nettest::NetTest {};

// The 3 MiB file (3 shifted left by 20 bits) checks that the whole file is read. Dropping the last
// byte or flipping a bit in the middle fails, as do a missing path and a folder. An empty file
// passes only with the signature of the empty message.
TEST_F(FileSignature, TheFileAsItIsOnDiskIsChecked)
{
    const SigningKey key;
    ASSERT_TRUE(key.Valid());
    const std::string bytes = nettest::Pattern(3u << 20);
    const std::string path = Path("update.tar.gz");
    WriteFile(path, bytes);
    const std::string signature = key.Sign(bytes);
    EXPECT_TRUE(VerifyFileSignature(path, signature, key.PublicPem()));

    WriteFile(path, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(VerifyFileSignature(path, signature, key.PublicPem())) << "cut short";
    WriteFile(path, Flipped(bytes, bytes.size() / 2));
    EXPECT_FALSE(VerifyFileSignature(path, signature, key.PublicPem())) << "changed in the middle";
    EXPECT_FALSE(VerifyFileSignature(Path("missing"), signature, key.PublicPem()));
    EXPECT_FALSE(VerifyFileSignature(dir_, signature, key.PublicPem())) << "a folder";
    WriteFile(path, "");
    EXPECT_TRUE(VerifyFileSignature(path, key.Sign(""), key.PublicPem())) << "an empty file, signed";
    EXPECT_FALSE(VerifyFileSignature(path, signature, key.PublicPem())) << "an empty file, not signed";
}

// Release builds carry the committed release key; a test build the key made
// in its build folder, so signatures by the release key mean nothing to it.
TEST(ReleaseKey, TheBuildCarriesTheKeyItWasConfiguredWith)
{
    // BuiltForTests tells which key file the build embedded. Trailing newlines and spaces are
    // trimmed on both sides, so line endings alone cannot cause a mismatch.
    const std::string expected =
        BuiltForTests() ? ReadFile(std::string(CORVANE_BINARY_DIR) + "/update-test-key/public.pem")
                        : ReadFile(std::string(CORVANE_SOURCE_DIR) + "/data/update/release-key.pem");
    ASSERT_FALSE(expected.empty());
    auto trimmed = [](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    };
    EXPECT_EQ(trimmed(std::string(ReleasePublicKeyPem())), trimmed(expected));
    const SigningKey stranger;
    // A signature by a freshly made key must fail against the embedded key.
    EXPECT_FALSE(VerifySignature("x", stranger.Sign("x"), ReleasePublicKeyPem()));
}

}  // namespace
