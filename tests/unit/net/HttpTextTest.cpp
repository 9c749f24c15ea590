// The helpers that return the body: headers, statuses, redirects, time
// limits, broken transfers and TLS, against the local server.
#include "NetTestSupport.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <thread>

using namespace nettest;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers. "/loop" points at itself.
void RedirectChain(const SeenRequest& r, ServerConnection& c)
{
    if (r.target == "/loop") {
        c.Send(RedirectResponse(302, "/loop"));
    } else if (r.target.rfind("/hop/", 0) == 0) {
        // substr(5) skips the five characters of "/hop/" and stoi reads the count that remains, so
        // "/hop/3" redirects to "/hop/2" and so on until "/hop/0" answers.
        const int n = std::stoi(r.target.substr(5));
        c.Send(n == 0 ? HttpResponse(200, "arrived") : RedirectResponse(302, "/hop/" + std::to_string(n - 1)));
    } else if (r.target == "/to-file") {
        // The redirect target uses a scheme other than http, so following it would read a local
        // file; RedirectToALocalFileIsRefused expects the helpers not to.
        c.Send(RedirectResponse(302, "file:///etc/hostname"));
    } else {
        c.Send(HttpResponse(404, "no such page"));
    }
}

// Elapsed time in fractional seconds, taken from the steady clock so a wall-clock adjustment
// during a slow fetch cannot shorten or lengthen it.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// An empty subclass, so these tests share NetTest's setup under their own suite name.
class HttpText : public NetTest {};

TEST_F(HttpText, GetTextSendsAgentAndBothAcceptLinesAndDecodesBody)
{
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) {
        c.Send(HttpResponse(200, "caf\xC3\xA9 \xFF ok"));
    });
    ASSERT_TRUE(server.Running());
    EXPECT_EQ(HttpGetText(server.Url("/search?q=x"), "Accept: application/json\r\n"), "caf\xC3\xA9 \xEF\xBF\xBD ok");

    // Requests() is read after the call returns, so it holds exactly the one request the helper
    // made.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/search?q=x");
    EXPECT_EQ(requests[0].Get("User-Agent"), "Corvane/1.0");
    EXPECT_EQ(requests[0].All("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
}

// All three helpers hand back a 404 page as it came. The status is reported, but it never empties
// the result.
TEST_F(HttpText, StatusIsNotJudgedByTheTextHelpers)
{
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) {
        c.Send(HttpResponse(404, "<h1>gone</h1>"));
    });
    EXPECT_EQ(HttpGetText(server.Url("/x")), "<h1>gone</h1>");
    EXPECT_EQ(HttpGetPlain(server.Url("/x")), "<h1>gone</h1>");
    // GetReleaseInfo takes host:port and path separately; false selects plain HTTP, while the TLS
    // tests below pass true.
    EXPECT_EQ(GetReleaseInfo(server.HostPort(), "/x", false), "<h1>gone</h1>");
}

TEST_F(HttpText, DiagnosedReportsStatusLengthAndPreview)
{
    // Pattern(1000) gives a 1000-byte body, so the byte count must be the full 1000 but the
    // preview only its first 400 bytes. A complete transfer with a 404 leaves lastError at 0 and
    // errorText empty.
    const std::string page = Pattern(1000);
    LocalHttpServer server([&](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(404, page)); });
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/feed.xml"), &d), page);
    EXPECT_EQ(d.status, 404u);
    EXPECT_EQ(d.bytesReceived, 1000u);
    EXPECT_EQ(d.preview, page.substr(0, 400));
    EXPECT_EQ(d.lastError, 0u);
    EXPECT_EQ(d.errorText, "");
}

TEST_F(HttpText, DiagnosedRejectsOtherSchemesWithoutTouchingTheNetwork)
{
    for (const char* url : {"ftp://127.0.0.1/feed.xml", "HTTP://127.0.0.1/feed.xml", "feed.xml", ""}) {
        FetchDiagnostics d;
        EXPECT_EQ(HttpGetDiagnosed(url, &d), "") << url;
        EXPECT_EQ(d.errorText, "Unsupported URL scheme (expected http:// or https://)") << url;
        EXPECT_EQ(d.status, 0u);
        EXPECT_EQ(d.lastError, 0u);
    }
}

TEST_F(HttpText, DiagnosedHttpsUrlWithoutPathRequestsRoot)
{
    // A TLS server using the fixture's Certificate(). The https URL carries only host and port,
    // and the request must arrive with target "/".
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, "root")); },
                           &Certificate());
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed("https://" + server.HostPort(), &d), "root");
    EXPECT_EQ(d.status, 200u);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/");
}

TEST_F(HttpText, DiagnosedConnectionFailureFillsErrorAndNoStatus)
{
    // The server is created and destroyed inside the block, so its port is known but the test
    // relies on nothing listening there afterwards, which makes the connect fail.
    int port = 0;
    {
        LocalHttpServer closed([](const SeenRequest&, ServerConnection&) {});
        port = closed.Port();
    }
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed("http://127.0.0.1:" + std::to_string(port) + "/feed", &d), "");
    // The libcurl code is stored as a uint32_t. errorText must be the same text TransportErrorText
    // gives for that code, and it must not be empty.
    EXPECT_EQ(d.lastError, static_cast<std::uint32_t>(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(d.errorText, TransportErrorText(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(d.errorText.empty());
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(d.bytesReceived, 0u);
}

TEST_F(HttpText, LoginAnswersTheChallenge)
{
    // base64("ann:s3cret")
    LocalHttpServer server([](const SeenRequest& r, ServerConnection& c) {
        // Any request without this exact header gets a 401 with a Basic challenge, including one
        // sent with no login. So a wrong password and empty credentials both end with the 401 body
        // and status.
        if (r.Get("Authorization") == "Basic YW5uOnMzY3JldA==")
            c.Send(HttpResponse(200, "<rss/>"));
        else
            c.Send(HttpResponse(401, "login please", "WWW-Authenticate: Basic realm=\"feeds\"\r\n"));
    });
    FetchDiagnostics withLogin;
    EXPECT_EQ(HttpGetDiagnosedWithLogin(server.Url("/private"), "ann", "s3cret", &withLogin), "<rss/>");
    EXPECT_EQ(withLogin.status, 200u);

    FetchDiagnostics wrong;
    EXPECT_EQ(HttpGetDiagnosedWithLogin(server.Url("/private"), "ann", "nope", &wrong), "login please");
    EXPECT_EQ(wrong.status, 401u);

    FetchDiagnostics none;
    EXPECT_EQ(HttpGetDiagnosedWithLogin(server.Url("/private"), "", "", &none), "login please");
    EXPECT_EQ(none.status, 401u);
}

// With RedirectChain, /hop/10 takes ten redirects and /hop/11 eleven. Ten is accepted and eleven
// yields an empty body, while /loop never ends and records CURLE_TOO_MANY_REDIRECTS.
TEST_F(HttpText, TransportFollowsTenRedirectsAndNoMore)
{
    LocalHttpServer server(RedirectChain);
    EXPECT_EQ(HttpGetText(server.Url("/hop/10")), "arrived");
    EXPECT_EQ(HttpGetPlain(server.Url("/hop/10")), "arrived");
    EXPECT_EQ(HttpGetText(server.Url("/hop/11")), "");
    EXPECT_EQ(HttpGetPlain(server.Url("/hop/11")), "");

    FetchDiagnostics atLimit;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/hop/10"), &atLimit), "arrived");
    EXPECT_EQ(atLimit.status, 200u);

    FetchDiagnostics loop;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/loop"), &loop), "");
    EXPECT_EQ(loop.lastError, static_cast<std::uint32_t>(CURLE_TOO_MANY_REDIRECTS));
}

TEST_F(HttpText, RedirectToALocalFileIsRefused)
{
    LocalHttpServer server(RedirectChain);
    EXPECT_EQ(HttpGetText(server.Url("/to-file")), "");
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/to-file"), &d), "");
    EXPECT_NE(d.lastError, 0u);
    // A file URL given directly also yields nothing, not only one reached through a redirect.
    EXPECT_EQ(HttpGetText("file:///etc/hostname"), "");
}

TEST_F(HttpText, SilentServerIsGivenUpAfterTheStallTime)
{
    // The values are in milliseconds. The last one is far above the 6-second bound below, so the
    // fetch has to be ended by the one-second stall limit.
    SetHttpTimeouts({3000, 1000, 20000});
    // One server stays silent after the request, the other after the headers.
    LocalHttpServer silent([](const SeenRequest&, ServerConnection& c) { c.WaitForClientToLeave(30s); });
    LocalHttpServer midway([](const SeenRequest&, ServerConnection& c) {
        // Content-Length promises 100 bytes but only 10 arrive, so this fetch times out yet still
        // returns the part that came.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
        c.WaitForClientToLeave(30s);
    });
    // Both servers wait up to 30 s for the client to leave, so meeting the time bound shows the
    // helper gave up, not that the server hung up.
    for (const LocalHttpServer* server : {&silent, &midway}) {
        const auto start = std::chrono::steady_clock::now();
        FetchDiagnostics d;
        const std::string body = HttpGetDiagnosed(server->Url("/feed"), &d);
        EXPECT_LT(SecondsSince(start), 6.0);
        EXPECT_EQ(d.lastError, static_cast<std::uint32_t>(CURLE_OPERATION_TIMEDOUT));
        EXPECT_EQ(d.errorText, "Timeout was reached");
        EXPECT_EQ(body, server == &midway ? "first part" : "");
    }
    // The two other helpers are timed together against the silent server, and 8 s leaves each of
    // them a few seconds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGetText(silent.Url("/")), "");
    EXPECT_EQ(GetReleaseInfo(silent.HostPort(), "/", false), "");
    EXPECT_LT(SecondsSince(start), 8.0);
}

TEST_F(HttpText, TotalTimeBoundsATricklingServer)
{
    // Ten bytes every 200 ms keep data flowing, so the stall limit never fires. A full transfer
    // would take 100 sends × 200 ms = 20 s, so only the 2500 ms total limit can stop it.
    SetHttpTimeouts({3000, 2000, 2500});
    LocalHttpServer trickle([](const SeenRequest&, ServerConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // Send's result ends the loop once the client has gone, so the server thread stops
        // sleeping and sending after the timeout.
        for (int i = 0; i < 1000 && c.Send(std::string(10, 'x')); ++i)
            std::this_thread::sleep_for(200ms);
    });
    const auto start = std::chrono::steady_clock::now();
    FetchDiagnostics d;
    HttpGetDiagnosed(trickle.Url("/"), &d);
    EXPECT_LT(SecondsSince(start), 6.0);
    EXPECT_EQ(d.lastError, static_cast<std::uint32_t>(CURLE_OPERATION_TIMEDOUT));
}

TEST_F(HttpText, BodyCutShortKeepsWhatCameAndRecordsTheError)
{
    // Content-Length promises more than is sent before the server hangs up.
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) {
        // Only 1200 of the promised 5000 bytes are sent, and then the connection closes.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + std::string(1200, 'p'));
    });
    EXPECT_EQ(HttpGetText(server.Url("/")), std::string(1200, 'p'));
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/"), &d), std::string(1200, 'p'));
    EXPECT_EQ(d.status, 200u);
    EXPECT_EQ(d.bytesReceived, 1200u);
    // The bytes that did arrive are returned. The shortfall is recorded as CURLE_PARTIAL_FILE
    // while the status stays 200.
    EXPECT_EQ(d.lastError, static_cast<std::uint32_t>(CURLE_PARTIAL_FILE));
}

TEST_F(HttpText, ChunkedBodyArrivesWhole)
{
    const std::string body = Pattern(20000);
    LocalHttpServer server([&](const SeenRequest&, ServerConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunked(body, 777));
    });
    EXPECT_EQ(HttpGetText(server.Url("/")), body);
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/"), &d), body);
    // bytesReceived must equal the size of the decoded body, so the chunk framing is not counted.
    EXPECT_EQ(d.bytesReceived, body.size());
}

TEST_F(HttpText, GetTextBodyLimitKeepsBodiesUpToItAndDropsLongerOnes)
{
    const std::string body = Pattern(10000);
    LocalHttpServer server([&](const SeenRequest& r, ServerConnection& c) {
        if (r.target == "/chunked")
            c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunked(body, 333));
        else
            c.Send(HttpResponse(200, body));
    });
    // A limit of 0 means no limit, and a body exactly at the limit is kept. One byte over drops
    // the whole body instead of returning a cut one. The same holds for chunked bodies, whose
    // length is not announced in advance.
    struct Case { const char* path; std::size_t limit; bool kept; };
    for (const Case& k : {Case{"/plain", 0, true}, Case{"/plain", 10000, true}, Case{"/plain", 9999, false},
                          Case{"/plain", 1, false}, Case{"/chunked", 10000, true}, Case{"/chunked", 9999, false}}) {
        // The {} argument passes no extra header lines.
        EXPECT_EQ(HttpGetText(server.Url(k.path), {}, k.limit), k.kept ? body : "") << k.path << " " << k.limit;
    }
}

TEST_F(HttpText, GetTextBodyLimitStopsAnEndlessBodyEarly)
{
    // The server thread writes this counter and the test thread reads it after the fetch, hence
    // the atomic.
    std::atomic<std::size_t> sent{0};
    LocalHttpServer endless([&](const SeenRequest&, ServerConnection& c) {
        // With no Content-Length and Connection: close, the body only ends when the server stops.
        // Up to 100000 blocks of 64 KiB could be sent.
        c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string block(65536, 'z');
        for (int i = 0; i < 100000 && c.Send(block); ++i)
            sent += block.size();
    });
    const auto start = std::chrono::steady_clock::now();
    // The 1 MiB limit (1 << 20) must abort the transfer within 5 s and return nothing.
    EXPECT_EQ(HttpGetText(endless.Url("/"), {}, 1 << 20), "");
    EXPECT_LT(SecondsSince(start), 5.0);
    // The pause gives the server thread time to notice the closed connection before the count is
    // checked against 64 MiB.
    std::this_thread::sleep_for(200ms);
    // Socket buffers hold a few megabytes at most; the rest was never sent.
    EXPECT_LT(sent.load(), 64u << 20);
}

TEST_F(HttpText, GetTextAgentLineReplacesTheDefaultAgent)
{
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, "[]")); });
    // A User-Agent line among the extras replaces the default agent rather than adding a second
    // one. The Accept line is still added after the default.
    EXPECT_EQ(HttpGetText(server.Url("/"), "User-Agent: Corvane/1.0 (test)\r\nAccept: application/json\r\n"), "[]");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].All("User-Agent"), std::vector<std::string>{"Corvane/1.0 (test)"});
    EXPECT_EQ(server.Requests()[0].All("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
}

TEST_F(HttpText, PlainAndReleaseInfoCutEachChunkAtItsZeroByte)
{
    // The s suffix keeps the embedded zero byte in the std::string. Without it, the literal would
    // end at the zero byte and the cut would never be tested.
    const std::string body = "{\"a\":1}\0garbage"s;
    LocalHttpServer server([&](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, body)); });
    EXPECT_EQ(HttpGetPlain(server.Url("/api")), "{\"a\":1}");
    EXPECT_EQ(GetReleaseInfo(server.HostPort(), "/repos/x/releases", false), "{\"a\":1}");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // HttpGetPlain sends no Accept header at all. GetReleaseInfo sends exactly one fixed Accept
    // value and a single default agent.
    EXPECT_TRUE(requests[0].All("Accept").empty());
    EXPECT_EQ(requests[0].Get("User-Agent"), "Corvane/1.0");
    EXPECT_EQ(requests[1].target, "/repos/x/releases");
    EXPECT_EQ(requests[1].All("Accept"), std::vector<std::string>{"application/vnd.github.v3+json"});
    EXPECT_EQ(requests[1].All("User-Agent"), std::vector<std::string>{"Corvane/1.0"});
}

TEST_F(HttpText, SecureHelpersReturnBytesAsTheyCame)
{
    // The payload holds a zero byte and a 0xFF byte, which the byte helper must return untouched.
    const std::string payload = "bin\0ary\xFF"s;
    LocalHttpServer server([&](const SeenRequest& r, ServerConnection& c) {
        c.Send(HttpResponse(200, r.target == "/empty" ? "" : payload));
    }, &Certificate());
    // The output starts non-empty to show that it is overwritten, not appended to.
    std::string bytes = "stale";
    EXPECT_TRUE(HttpsGetBytes(server.HostPort(), "/latest", bytes));
    EXPECT_EQ(bytes, payload);
    // An empty body counts as failure and clears the output.
    EXPECT_FALSE(HttpsGetBytes(server.HostPort(), "/empty", bytes));
    EXPECT_EQ(bytes, "");
    // Over TLS, GetReleaseInfo still stops at the zero byte, as in the plain case.
    EXPECT_EQ(GetReleaseInfo(server.HostPort(), "/releases", true), "bin");
}

TEST_F(HttpText, SecureBytesStayOnTlsAndWithinTheirLimit)
{
    LocalHttpServer plain([](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, "plain")); });
    LocalHttpServer server([&](const SeenRequest& r, ServerConnection& c) {
        if (r.target == "/to-plain")
            c.Send(RedirectResponse(302, plain.Url("/x")));
        else if (r.target == "/to-tls")
            c.Send(RedirectResponse(302, "/big"));
        else
            c.Send(HttpResponse(200, Pattern(5000)));
    }, &Certificate());
    std::string bytes;
    // /to-tls redirects within the same TLS server to /big, which is 5000 bytes. That body is
    // allowed at a limit of 5000 and refused at 4999, which also clears the output.
    EXPECT_TRUE(HttpsGetBytes(server.HostPort(), "/to-tls", bytes, 5000));
    EXPECT_EQ(bytes, Pattern(5000));
    EXPECT_FALSE(HttpsGetBytes(server.HostPort(), "/big", bytes, 4999));
    EXPECT_EQ(bytes, "") << "a body past the limit gives nothing";
    // /to-plain redirects to the plain server. The fetch fails, and that server records no request
    // at all.
    EXPECT_FALSE(HttpsGetBytes(server.HostPort(), "/to-plain", bytes));
    EXPECT_TRUE(plain.Requests().empty()) << "a redirect to plain HTTP is not followed";
}

TEST_F(HttpText, UntrustedCertificateIsRefused)
{
    LocalHttpServer server([](const SeenRequest&, ServerConnection& c) { c.Send(HttpResponse(200, "secret")); },
                           &Certificate());
    // With the trusted CA file cleared, the fixture's certificate no longer verifies. Every helper
    // must then fail before any HTTP request is sent, so the server sees none.
    SetHttpTrustedCaFile({});
    FetchDiagnostics d;
    EXPECT_EQ(HttpGetDiagnosed(server.Url("/"), &d), "");
    EXPECT_EQ(d.lastError, static_cast<std::uint32_t>(CURLE_PEER_FAILED_VERIFICATION));
    EXPECT_EQ(HttpGetText(server.Url("/")), "");
    std::string bytes;
    EXPECT_FALSE(HttpsGetBytes(server.HostPort(), "/", bytes));
    EXPECT_TRUE(server.Requests().empty());
}

TEST(TransportErrorText, TrimmedMessagesAndEmptyForUnknownCodes)
{
    // Codes 0, CURL_LAST and beyond give an empty string. For every known code, the message must
    // not end in a period, a space or a line break.
    EXPECT_EQ(TransportErrorText(0), "");
    EXPECT_EQ(TransportErrorText(CURL_LAST), "");
    EXPECT_EQ(TransportErrorText(100000), "");
    EXPECT_EQ(TransportErrorText(CURLE_COULDNT_RESOLVE_HOST), "Couldn't resolve host name");
    for (std::uint32_t code = 1; code < CURL_LAST; ++code) {
        const std::string text = TransportErrorText(code);
        if (text.empty())
            continue;
        const char last = text.back();
        EXPECT_TRUE(last != '.' && last != ' ' && last != '\n' && last != '\r') << code << ": " << text;
    }
}
