#pragma once
// Shared pieces of the update tests: release lists written as the release
// API writes them, a local TLS server that answers them, and signing keys
// made for the test.
#include "../net/NetTestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

struct Asset {
    std::string name;
    std::string url;
};

// An Ed25519 key pair made for one test, as the release key is made.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}
    bool Valid() const { return key_ != nullptr; }

    std::string PublicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1)
            return {};
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(size));
    }

    // The 64-byte detached signature of `message`.
    std::string Sign(const std::string& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::string signature(64, '\0');
        std::size_t size = signature.size();
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
            return {};
        signature.resize(size);
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

inline std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

inline nlohmann::json Release(const std::string& tag, const std::string& notes, const std::vector<Asset>& assets)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Asset& a : assets) {
        list.push_back({{"name", a.name}, {"browser_download_url", a.url}, {"size", 1}});
    }
    return {{"tag_name", tag}, {"name", tag}, {"body", notes}, {"draft", false}, {"assets", list}};
}

inline std::string ReleaseList(std::initializer_list<nlohmann::json> releases)
{
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& release : releases)
        list.push_back(release);
    return list.dump();
}

// Answers each exact path with (status, body); anything else 404.
inline RequestHandler Routes(std::map<std::string, std::pair<int, std::string>> routes)
{
    return [routes = std::move(routes)](const SeenRequest& r, ServerConnection& c) {
        const auto it = routes.find(r.target);
        c.Send(it == routes.end() ? HttpResponse(404, "{\"message\":\"Not Found\"}")
                                  : HttpResponse(it->second.first, it->second.second));
    };
}

inline bool WaitFor(const std::function<bool()>& condition, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

constexpr const char* kListPath = "/repos/kelmora/Corvane/releases";

// A release server over TLS, trusted through the tests' certificate.
inline std::unique_ptr<LocalHttpServer> TlsServer(RequestHandler handler)
{
    return std::make_unique<LocalHttpServer>(std::move(handler), &nettest::Certificate());
}

// Points the release API at a server for one test.
class UpdateTest : public nettest::NetTest {
protected:
    void UseServer(const LocalHttpServer& server) { setenv("CORVANE_RELEASES_URL", server.Url("").c_str(), 1); }
    void TearDown() override
    {
        unsetenv("CORVANE_RELEASES_URL");
        NetTest::TearDown();
    }
};

}  // namespace updatetest
