/*
 * Verifies detached Ed25519 signatures with OpenSSL, over an in-memory message or over a file's
 * bytes. Both public functions lead to Verify, which loads the PEM key again on each call through
 * LoadEd25519Key, runs a one-shot EVP_DigestVerify, and clears the thread's OpenSSL error queue
 * whatever the outcome. VerifyFileSignature first checks that the path is a regular file within
 * kMaxSignedFileBytes, then maps it read-only so that the whole message is in memory for that one
 * call.
 */
#include "update/ReleaseSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

KeyPointer LoadEd25519Key(std::string_view pem)
{
    KeyPointer key(nullptr, EVP_PKEY_free);
    // BIO_new_mem_buf takes an int length, so a longer text could not be passed to it.
    if (pem.empty() || pem.size() > INT_MAX)
        return key;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return key;
    // Gives null for text holding no readable public key, and the caller then returns false.
    key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // A key of another kind is refused rather than used with its own rules.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool Verify(const unsigned char* message, std::size_t size, std::string_view signature, std::string_view publicKeyPem)
{
    // The length is checked before any key is loaded; an Ed25519 signature is exactly 64 bytes.
    if (signature.size() != kSignatureBytes)
        return false;
    const KeyPointer key = LoadEd25519Key(publicKeyPem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An empty message may carry a null data pointer, so a valid address is passed with size 0.
    static const unsigned char kNothing = 0;
    // Ed25519 takes no separate digest (the null md argument) and only the one-shot
    // EVP_DigestVerify, not update calls.
    const bool ok = key && context &&
                    EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                     signature.size(), size ? message : &kNothing, size) == 1;
    // A failed check leaves errors queued on this thread, where the next TLS
    // handshake would find them.
    ERR_clear_error();
    return ok;
}

}  // namespace

bool VerifySignature(std::string_view message, std::string_view signature, std::string_view publicKeyPem)
{
    return Verify(reinterpret_cast<const unsigned char*>(message.data()), message.size(), signature, publicKeyPem);
}

bool VerifyFileSignature(const std::string& path, std::string_view signature, std::string_view publicKeyPem)
{
    // O_CLOEXEC keeps the descriptor from passing into child processes started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Directories, pipes and devices are refused, since their st_size is not the length of their
    // content.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxSignedFileBytes) {
        ::close(fd);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a zero length, so an empty file is checked as the empty message.
    if (size == 0) {
        ::close(fd);
        return VerifySignature({}, signature, publicKeyPem);
    }
    // Ed25519 reads the message twice, so it is mapped rather than streamed.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping stays valid after close, so the descriptor is closed before this test.
    if (mapped == MAP_FAILED)
        return false;
    const bool ok = Verify(static_cast<const unsigned char*>(mapped), size, signature, publicKeyPem);
    ::munmap(mapped, size);
    return ok;
}
