#pragma once
// Checking that a release file was signed with the release key: detached
// Ed25519 signatures (64 raw bytes, as `openssl pkeyutl -sign -rawin` and
// scripts/sign-release.sh write them), verified through OpenSSL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kSignatureBytes = 64;
// Larger files are not read whole into the verifier.
constexpr std::uint64_t kMaxSignedFileBytes = 1ull << 30;

// True when `signature` is a valid signature of `message` by the Ed25519 key
// in `publicKeyPem`. Any other kind of key, a malformed key or a signature
// of another length gives false.
bool VerifySignature(std::string_view message, std::string_view signature, std::string_view publicKeyPem);

// The same over the bytes of a file (read through a private mapping); false
// when it cannot be read or is larger than kMaxSignedFileBytes.
bool VerifyFileSignature(const std::string& path, std::string_view signature, std::string_view publicKeyPem);
