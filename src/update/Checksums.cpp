/*
 * Reads sha256sum-style listings and hashes files with OpenSSL's SHA-256, both giving lower-case
 * hex so a listed sum and a computed one can be compared as plain strings. Sha256FromSumsFile
 * walks the listing one line at a time, takes a 64-digit hex prefix through LeadingSha256, and
 * matches the last path part of the listed name against the wanted one. FileSha256 streams the
 * file through an EVP digest context in 64 KiB blocks. In both functions an empty string stands
 * for failure or absence.
 */
#include "update/Checksums.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

// Changes only ASCII letters and ignores the locale, so hex digits fold the same way everywhere.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The 64 hex digits at the start of `text`, lower-cased; empty when absent.
std::string LeadingSha256(std::string_view text)
{
    if (text.size() < 64)
        return {};
    for (std::size_t i = 0; i < 64; ++i)
        if (!IsHex(text[i]))
            return {};
    // A 65th hex digit means a longer digest, such as a SHA-512 line with 128 digits, so no
    // SHA-256 is read from it.
    if (text.size() > 64 && IsHex(text[64]))
        return {};
    return Lower(std::string(text.substr(0, 64)));
}

}  // namespace

std::string Sha256FromSumsFile(std::string_view text, const std::string& name)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline; start then moves past the end and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Drops the carriage return of a listing saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string hex = LeadingSha256(line);
        // The line must hold 64 digits, a space and at least one more character.
        if (hex.empty() || line.size() < 66 || line[64] != ' ')
            continue;
        std::string_view listed = line.substr(65);
        // sha256sum writes "<hex>  name" in text mode and "<hex> *name" in binary mode; either
        // marker is dropped here.
        if (!listed.empty() && (listed[0] == ' ' || listed[0] == '*'))
            listed.remove_prefix(1);
        // "out/app.deb" is compared as "app.deb".
        if (const auto slash = listed.rfind('/'); slash != std::string_view::npos)
            listed.remove_prefix(slash + 1);
        // The comparison is exact and case-sensitive, and the first matching line wins.
        if (listed == name)
            return hex;
    }
    return {};
}

std::string FileSha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // The deleter frees the context on every return path below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    std::vector<char> buffer(1 << 16);
    while (in) {
        // The last short read sets failbit, but gcount still holds its bytes, so they are hashed
        // before the loop ends.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
            return {};
    }
    // Only bad() marks a read error; eof and failbit are the normal end of the file.
    if (in.bad())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0xA7 becomes "a7"; SHA-256 gives 32 bytes and 64 digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
