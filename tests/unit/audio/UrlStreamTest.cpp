// URL streams against a local server: ICY headers and metadata, the metadata
// sync, live length 0, a finite file with the download-finished sync, MIDI
// fetched whole and played, and connections that fail in every way with the
// right code and in time.
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "AudioTestSupport.h"
#include "TestHttpServer.h"

using namespace audio;
using namespace audiotest;

namespace {

// Size a MIDI download may reach. The "/huge.mid" reply announces one byte more than this. The
// "/endless.mid" reply keeps sending 1 MiB chunks until it has passed this size.
constexpr std::size_t kMidiLimit = 64 * 1024 * 1024;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sleeps in small steps; false when the server is stopping or the client left.
bool Idle(int fd, int ms, const std::atomic<bool>& stopping)
{
    // Polls in 20 ms steps, so the stop flag is checked at least every 20 ms; 60000 ms is at most
    // 3000 polls. Bytes the client sends are read one at a time and thrown away. recv returning 0
    // (the peer closed) or an error ends the wait with false.
    for (int waited = 0; waited < ms; waited += 20) {
        if (stopping)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char c;
            if (recv(fd, &c, 1, MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    // Checked again, so a stop set during the last step still reports false.
    return !stopping;
}

// Builds an ICY metadata block: one length byte counting 16-byte units, then the text padded with
// NULs. "StreamTitle='Band - Song';" is 26 bytes, which pads to 32, so the length byte is 2. Empty
// text gives the single zero byte that means "no change".
std::string MetaBlock(const std::string& text)
{
    std::string padded = text;
    padded.resize((text.size() + 15) / 16 * 16, '\0');
    return std::string(1, static_cast<char>(padded.size() / 16)) + padded;
}

class UrlStreamTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The 1500 timeout is what the stalled server cases count on to fail within 2.5 s.
        AudioSetConfig(kConfigNetTimeout, 1500);
        AudioSetConfig(kConfigNetBuffer, 2000);
        AudioSetConfig(kConfigNetPrebuffer, 25);
    }
};

// Sync callbacks run off the test thread, so the mutex guards the titles against the test's reads.
struct TitleLog {
    std::mutex mutex;
    std::vector<std::string> titles;
};

// Records the channel's meta tag as it reads when the sync fires, not any data passed with the
// sync.
void RecordTitle(Handle, Handle channel, std::uint32_t, void* user)
{
    auto* log = static_cast<TitleLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->titles.push_back(ChannelGetTags(channel, kTagMeta));
}

TEST_F(UrlStreamTest, IcyLiveStreamGivesHeadersTitlesAndTheMetadataSync)
{
    const std::string mp3 = dir.File("radio.mp3");
    ASSERT_TRUE(MakeSineFile(mp3, 4.0, 440, "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0"));
    const std::string audioBytes = ReadBytes(mp3);
    constexpr std::size_t kMetaInt = 4096;
    TestHttpServer server([&](int fd, const std::string& request, const std::atomic<bool>& stopping) {
        // A client that does not ask for metadata gets no reply at all.
        if (request.find("Icy-MetaData: 1") == std::string::npos)
            return;
        TestHttpServer::Send(fd, "ICY 200 OK\r\nicy-name: Test Radio\r\nicy-genre: Jazz\r\nicy-br: 128\r\n"
                                 "icy-metaint: 4096\r\n\r\n");
        // Counts audio bytes only, across all chunks, and wraps through the file by modulo so the
        // stream never ends.
        std::size_t sent = 0;
        const auto start = std::chrono::steady_clock::now();
        std::string lastTitle;
        while (!stopping) {
            std::string chunk;
            // Fills exactly kMetaInt audio bytes per block. With 1000 bytes left before the file's
            // end, it takes those 1000 and then 3096 from the start.
            while (chunk.size() < kMetaInt) {
                const std::size_t at = sent % audioBytes.size();
                const std::size_t n = std::min(kMetaInt - chunk.size(), audioBytes.size() - at);
                chunk += audioBytes.substr(at, n);
                sent += n;
            }
            // At 16000 bytes a second, the title switches once 48000 audio bytes have gone out.
            const double seconds = sent / 16000.0;  // 128 kbps
            const std::string title = seconds < 3.0 ? "StreamTitle='Band - Song';" : "StreamTitle='Other - Tune';";
            // A full block is sent only when the title changes. This keeps the meta sync to one
            // firing for the switch.
            chunk += title != lastTitle ? MetaBlock(title) : std::string(1, '\0');
            lastTitle = title;
            if (!TestHttpServer::Send(fd, chunk))
                return;
            // The first second comes at once, then real time.
            const double ahead = seconds - 1.0 - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (ahead > 0 && !Idle(fd, static_cast<int>(ahead * 1000), stopping))
                return;
        }
    });

    // Set before the stream is created, because the check reads the request that creation sends.
    ASSERT_TRUE(AudioSetConfigText(kConfigNetAgent, "CorvaneTest/2"));
    const Handle h = StreamCreateUrl(server.Url("/live"), 0);
    ASSERT_NE(h, 0u) << AudioErrorCode();
    EXPECT_NE(server.LastRequest().find("User-Agent: CorvaneTest/2"), std::string::npos);
    EXPECT_EQ(ChannelGetLength(h), 0);  // live
    const std::string icy = ChannelGetTags(h, kTagIcy);
    // Tags are NUL-separated strings. The explicit length 21 includes the terminator, so only a
    // whole "icy-name: Test Radio" entry matches.
    EXPECT_NE(icy.find(std::string("icy-name: Test Radio\0", 21)), std::string::npos);
    EXPECT_TRUE(ChannelGetTags(h, kTagHttp).empty());
    // Creation already read the first metadata block, so the first title is visible before
    // playing.
    EXPECT_EQ(ChannelGetTags(h, kTagMeta), "StreamTitle='Band - Song';");
    float bitrate = 0;
    ASSERT_TRUE(ChannelGetAttribute(h, kAttribBitrate, &bitrate));
    EXPECT_EQ(bitrate, 128.0f);
    EXPECT_FALSE(ChannelSetPosition(h, 0, 0));  // no seeking on a live stream

    TitleLog log;
    // The title already known at creation is not reported again. Only the switch to the second
    // title should fire, once.
    ASSERT_NE(ChannelSetSync(h, kSyncMeta, 0, RecordTitle, &log), 0u);
    ASSERT_TRUE(ChannelPlay(h, false));
    EXPECT_TRUE(WaitFor([&] { return ChannelIsActive(h) == kStatePlaying; }, 3.0));
    // The switch comes after 3 s of audio; with the one-second lead that is about 2 s of wall time
    // plus buffering, so 6 s leaves room.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(log.mutex);
        return !log.titles.empty();
    }, 6.0));
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.titles.front(), "StreamTitle='Other - Tune';");
    EXPECT_EQ(log.titles.size(), 1u);
    EXPECT_EQ(ChannelIsActive(h), kStatePlaying);
    StreamFree(h);  // stops the download and decode threads
}

TEST_F(UrlStreamTest, FiniteFileArrivesWholeAndSeeks)
{
    const std::string mp3 = dir.File("episode.mp3");
    ASSERT_TRUE(MakeSineFile(mp3, 3.0, 440, "-c:a libmp3lame -b:a 128k -metadata title=Episode -id3v2_version 3"));
    const std::string body = ReadBytes(mp3);
    TestHttpServer server([&](int fd, const std::string&, const std::atomic<bool>&) {
        TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    const Handle h = StreamCreateUrl(server.Url("/episode.mp3"), kStreamDecode);
    ASSERT_NE(h, 0u) << AudioErrorCode();
    // Atomic, because the one-time download sync increments it on another thread.
    std::atomic<int> downloads{0};
    ASSERT_NE(ChannelSetSync(h, kSyncDownload | kSyncOneTime, 0,
                             [](Handle, Handle, std::uint32_t, void* u) { ++*static_cast<std::atomic<int>*>(u); },
                             &downloads),
              0u);
    ASSERT_TRUE(WaitFor([&] { return downloads > 0; }, 3.0));
    // With the whole body known, the length is the file's full 3 s.
    EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetLength(h)), 3.0, 0.1);
    // 25 bytes: the header line plus its NUL terminator, so the match is a whole entry.
    EXPECT_NE(ChannelGetTags(h, kTagHttp).find(std::string("Content-Type: audio/mpeg\0", 25)), std::string::npos);
    const std::string id3 = ChannelGetTags(h, kTagId3v2);
    EXPECT_EQ(id3.compare(0, 3, "ID3"), 0);
    EXPECT_NE(id3.find("Episode"), std::string::npos);

    // Seeks to 2 s with a flush, then decodes what is left. ChannelGetData returning a negative
    // count marks the end.
    ASSERT_TRUE(ChannelSetPosition(h, ChannelSeconds2Bytes(h, 2.0), kPosFlush));
    std::vector<float> rest;
    std::vector<float> buf(8192);
    ASSERT_TRUE(WaitFor([&] {
        // Sizes are in bytes: 8192 floats are 32768 bytes, and got / 4 is the number of samples
        // received.
        const int got = ChannelGetData(h, buf.data(), static_cast<std::uint32_t>(buf.size() * 4));
        if (got > 0)
            rest.insert(rest.end(), buf.begin(), buf.begin() + got / 4);
        return got < 0;
    }, 5.0));
    // Samples are divided by 2 channels and 44100 Hz; 1.0 s should remain of the 3.0 s file.
    EXPECT_NEAR(rest.size() / 2.0 / 44100.0, 1.0, 0.1);
    EXPECT_NEAR(PeakFrequency(rest, 2, 44100, 200, 1000), 440.0, 3.0);
    // Gives a second download sync time to fire; kSyncOneTime should keep the count at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(downloads, 1);

    // The "no seek" mode keeps only a window of the download: it cannot seek.
    const Handle block = StreamCreateUrl(server.Url("/episode.mp3"), kStreamDecode | kStreamBlock);
    ASSERT_NE(block, 0u) << AudioErrorCode();
    EXPECT_FALSE(ChannelSetPosition(block, ChannelSeconds2Bytes(block, 1.0), kPosFlush));
    // The failed seek leaves kErrNotFile as the error code.
    EXPECT_EQ(AudioErrorCode(), kErrNotFile);
    std::vector<float> all;
    ASSERT_TRUE(WaitFor([&] {
        const int got = ChannelGetData(block, buf.data(), static_cast<std::uint32_t>(buf.size() * 4));
        if (got > 0)
            all.insert(all.end(), buf.begin(), buf.begin() + got / 4);
        return got < 0;
    }, 5.0));
    // Without the seek, the whole 3 s decodes from the start.
    EXPECT_NEAR(all.size() / 2.0 / 44100.0, 3.0, 0.1);
}

// The path of a request line "GET /path HTTP/1.1".
std::string RequestPath(const std::string& request)
{
    // Takes the text between the first and second spaces: "GET /play?id=7 HTTP/1.1" gives
    // "/play?id=7".
    const std::size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

TEST_F(UrlStreamTest, MidiUrlsAreFetchedWholeAndPlayed)
{
    const std::string smf = TwoNoteSmf();
    const std::string rmid = RmidFile(smf);
    TestHttpServer server([&](int fd, const std::string& request, const std::atomic<bool>&) {
        const std::string path = RequestPath(request);
        // rfind(prefix, 0) == 0 is a prefix test: "/wrapped.rmi" and "/wrapped/play" get the RMID
        // body, and every other path gets the bare SMF.
        const std::string& body = path.rfind("/wrapped", 0) == 0 ? rmid : smf;
        // "/unsized" ends the body by closing the connection, with no length given.
        const std::string length =
            path.rfind("/unsized", 0) == 0 ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
        TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" + length + "\r\n" + body);
    });
    const char* paths[] = {
        "/music/song.mid?session=4",  // known by its name
        "/music/SONG.KAR#verse",
        "/wrapped.rmi",
        "/play?id=7",                 // known by its first bytes
        "/unsized/play",
        "/wrapped/play",
    };
    for (const char* path : paths) {
        // Each path is played with both interpolation modes.
        for (const bool sinc : {false, true}) {
            SCOPED_TRACE(std::string(path) + (sinc ? ", sinc" : ", default interpolation"));
            const std::uint32_t flags = kStreamDecode | (sinc ? kMidiSincInterp : 0u);
            const Handle h = StreamCreateUrl(server.Url(path), flags);
            ASSERT_NE(h, 0u) << AudioErrorCode();
            ChannelInfo info;
            ASSERT_TRUE(ChannelGetInfo(h, &info));
            // Every flag asked for must still be set in the channel info.
            EXPECT_EQ(info.flags & flags, flags);
            // Every variant must render to the same 1.5 s, within 1 ms.
            EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetLength(h)), 1.5, 0.001);
            // Already whole: a download sync set now still fires.
            std::atomic<int> downloads{0};
            ASSERT_NE(ChannelSetSync(h, kSyncDownload | kSyncOneTime, 0,
                                     [](Handle, Handle, std::uint32_t, void* u) { ++*static_cast<std::atomic<int>*>(u); },
                                     &downloads),
                      0u);
            // The stream is already complete at creation, yet a download sync set afterwards must
            // still fire.
            EXPECT_TRUE(WaitFor([&] { return downloads > 0; }, 2.0));
            ExpectTwoNoteRendering(DecodeAll(h), info.freq);
            StreamFree(h);
        }
    }
}

TEST_F(UrlStreamTest, MidiDownloadsAreBoundedInSizeAndTime)
{
    TestHttpServer server([](int fd, const std::string& request, const std::atomic<bool>& stopping) {
        const std::string path = RequestPath(request);
        // Every reply begins with the first 30 bytes of the same SMF as the earlier test.
        const std::string head = TwoNoteSmf().substr(0, 30);
        if (path == "/huge.mid") {
            // Announces a length one byte over the limit, sends only the head and then stalls.
            // Only the announced length can end the download within 1 s.
            TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kMidiLimit + 1) + "\r\n\r\n" + head);
            Idle(fd, 60000, stopping);
        } else if (path == "/endless.mid") {
            // No length: the limit is found by counting.
            TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\n" + head);
            // The loop runs for sent = 0 through 64 MiB, which is 65 chunks. That is one MiB past
            // the limit, not counting the head.
            const std::string chunk(1 << 20, '\0');
            for (std::size_t sent = 0; sent <= kMidiLimit && !stopping; sent += chunk.size()) {
                if (!TestHttpServer::Send(fd, chunk))
                    return;
            }
            Idle(fd, 60000, stopping);
        } else if (path == "/stalls.mid") {
            // Announces 5000 bytes but sends only the 30-byte head, so only the timeout can end
            // it.
            TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + head);
            Idle(fd, 60000, stopping);
        } else {
            TestHttpServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
        }
    });
    const struct {
        const char* path;
        int code;
        double withinSeconds;
        int timeoutMs;
    } cases[] = {
        {"/huge.mid", kErrFileForm, 1.0, 1500},
        // Only the size may end it: 64 MiB can take longer than 1.5 s on a busy machine.
        {"/endless.mid", kErrFileForm, 10.0, 9000},
        {"/stalls.mid", kErrTimeout, 2.5, 1500},
        {"/gone.mid", kErrFileOpen, 1.0, 1500},
    };
    for (const auto& c : cases) {
        // Each case sets its own timeout. The endless case gets 9000 ms so that the size limit,
        // not the timeout, ends it.
        AudioSetConfig(kConfigNetTimeout, c.timeoutMs);
        const double start = NowSeconds();
        // Creation must fail with the case's code and within its time.
        EXPECT_EQ(StreamCreateUrl(server.Url(c.path), kStreamDecode), 0u) << c.path;
        EXPECT_EQ(AudioErrorCode(), c.code) << c.path;
        EXPECT_LT(NowSeconds() - start, c.withinSeconds) << c.path;
    }
}

TEST_F(UrlStreamTest, FailingServersGiveTheirCodeInTime)
{
    // Never answers, so only the 1500 ms timeout from SetUp can end the request.
    TestHttpServer stalled([](int fd, const std::string&, const std::atomic<bool>& stopping) { Idle(fd, 60000, stopping); });
    TestHttpServer redirecting([](int fd, const std::string&, const std::atomic<bool>&) {
        // Redirects every request to "/again" on the same server. The redirects never end, and the
        // expected result is kErrFileOpen within 2 s.
        TestHttpServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    });
    TestHttpServer missing([](int fd, const std::string&, const std::atomic<bool>&) {
        TestHttpServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
    });
    TestHttpServer garbage([](int fd, const std::string&, const std::atomic<bool>&) {
        // 50000 bytes of a fixed generated pattern behind a valid 200 header, expected to be
        // rejected as kErrFileForm.
        std::string noise(50000, '\0');
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 7919u) >> 3);
        TestHttpServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + noise);
    });
    TestHttpServer notHttp([](int fd, const std::string&, const std::atomic<bool>&) {
        // A reply with no HTTP status line.
        TestHttpServer::Send(fd, "\x16\x03 this is no reply at all\r\n\r\n");
    });

    const struct {
        std::string url;
        int code;
        double withinSeconds;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", kErrFileOpen, 1.0},
        {stalled.Url("/"), kErrTimeout, 2.5},
        {redirecting.Url("/"), kErrFileOpen, 2.0},
        {missing.Url("/"), kErrFileOpen, 1.0},
        {garbage.Url("/noise.mp3"), kErrFileForm, 2.0},
        {notHttp.Url("/"), kErrFileForm, 1.0},
        {"ftp://127.0.0.1/file.mp3", kErrFileOpen, 0.1},
    };
    for (const auto& c : cases) {
        const double start = NowSeconds();
        EXPECT_EQ(StreamCreateUrl(c.url, 0), 0u) << c.url;
        EXPECT_EQ(AudioErrorCode(), c.code) << c.url;
        EXPECT_LT(NowSeconds() - start, c.withinSeconds) << c.url;
    }
}

}  // namespace
