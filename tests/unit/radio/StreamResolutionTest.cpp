// Turning a found station into playable URLs against a local server that
// serves PLS, M3U, M3U8 and ASX bodies, chains of them, and iHeartRadio's
// station record.
#include "RadioTestSupport.h"

using namespace radiotest;

namespace {

// Serves `bodies` by path; every body may name the server itself as {host}.
class PlaylistHost {
public:
    // bodies_ is declared before server_, so it is filled before the server is built and can start
    // calling Answer through the captured this.
    explicit PlaylistHost(std::map<std::string, std::string> bodies)
        : bodies_(std::move(bodies)), server_([this](const SeenRequest& r, ServerConnection& c) { Answer(r, c); })
    {
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    // Qualified with radiotest:: because an unqualified Targets here would name this member. The
    // list holds every target requested so far, in order, so the tests slice it to see the fetches
    // of a single call.
    std::vector<std::string> Targets() const { return radiotest::Targets(server_); }
    const LocalHttpServer& Server() const { return server_; }

private:
    // Looks the target up exactly as requested, query included; an unknown path gets a 404 so the
    // code under test sees a failed fetch.
    void Answer(const SeenRequest& r, ServerConnection& c)
    {
        const auto it = bodies_.find(r.target);
        if (it == bodies_.end()) {
            c.Send(HttpResponse(404, "no such page"));
            return;
        }
        std::string body = it->second;
        // Replaces each {host} (6 characters) with Url(""), searching from the start again each
        // time. So "{host}/middle.pls" becomes this server's URL for /middle.pls, which lets
        // playlists chain back to the same host.
        for (std::size_t at = body.find("{host}"); at != std::string::npos; at = body.find("{host}"))
            body.replace(at, 6, server_.Url(""));
        c.Send(HttpResponse(200, body));
    }

    std::map<std::string, std::string> bodies_;
    LocalHttpServer server_;
};

// Builds a station of the given source with a fixed name. The id defaults to empty, which the
// iHeart tests use for a station without an id.
DirectoryStation Station(int source, std::string url, std::string id = {})
{
    DirectoryStation s;
    s.name = "Station";
    s.source = source;
    s.url = std::move(url);
    s.stationId = std::move(id);
    return s;
}

}  // namespace

class StreamResolution : public RadioTest {};

TEST_F(StreamResolution, PlaylistUrlsAreFollowedToTheirFirstStream)
{
    // /one.pls lists File3 after File1 with a count of 2, and File1's URL is the expected result.
    // /hls.m3u8 names a variant list on this host, so resolving it takes a second fetch, of
    // /chunks.m3u8, whose first segment is the answer. In /win.asx the mms reference comes first,
    // yet the http one is expected. /outer.m3u, /middle.pls and /one.pls form a chain of three
    // fetches.
    PlaylistHost host({
        {"/one.pls", "[playlist]\nNumberOfEntries=2\nFile1=http://s.invalid/one\nTitle1=One\nFile3=http://s.invalid/three\n"},
        {"/list.m3u", "#EXTM3U\n#EXTINF:-1,Name\nhttp://s.invalid/m3u-stream\n"},
        {"/hls.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n{host}/chunks.m3u8\n"},
        {"/chunks.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://s.invalid/segment1.aac\n"},
        {"/win.asx", R"(<asx version="3.0"><entry><ref href="mms://s.invalid/x"/><ref href="http://s.invalid/asx-stream"/></entry></asx>)"},
        {"/outer.m3u", "{host}/middle.pls\n"},
        {"/middle.pls", "[playlist]\nFile1={host}/one.pls\n"},
        {"/no-stream.pls", "[playlist]\nNumberOfEntries=0\n"},
        {"/empty.m3u", ""},
    });
    struct Case {
        const char* path;
        std::string resolved;
        std::vector<std::string> fetched;
    };
    // An empty string is the expected result when the playlist has no entries, an empty body or a
    // 404.
    const Case cases[] = {
        {"/one.pls", "http://s.invalid/one", {"/one.pls"}},
        {"/list.m3u", "http://s.invalid/m3u-stream", {"/list.m3u"}},
        {"/hls.m3u8", "http://s.invalid/segment1.aac", {"/hls.m3u8", "/chunks.m3u8"}},
        {"/win.asx", "http://s.invalid/asx-stream", {"/win.asx"}},
        {"/outer.m3u", "http://s.invalid/one", {"/outer.m3u", "/middle.pls", "/one.pls"}},
        {"/no-stream.pls", "", {"/no-stream.pls"}},
        {"/empty.m3u", "", {"/empty.m3u"}},
        {"/missing.pls", "", {"/missing.pls"}},
    };
    // The server keeps every target across cases, so seen counts those of earlier cases and the
    // slice after it holds only this case's requests; the /outer.m3u case, for example, adds three
    // targets.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(ResolvePlaylistUrl(host.Url(c.path)), c.resolved) << c.path;
        const auto targets = host.Targets();
        EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(seen), targets.end()), c.fetched) << c.path;
        seen = targets.size();
    }
}

// Resolution fetches at most three playlists; the URL that a fourth fetch would need is returned
// as it is.
TEST_F(StreamResolution, AChainLongerThanThreeEndsWithTheThirdPlaylistUrl)
{
    PlaylistHost host({
        {"/self.m3u", "#EXTM3U\n{host}/self.m3u\n"},
        {"/a.pls", "[playlist]\nFile1={host}/b.m3u\n"},
        {"/b.m3u", "{host}/c.m3u8\n"},
        {"/c.m3u8", "{host}/d.pls\n"},
        {"/d.pls", "[playlist]\nFile1=http://s.invalid/too-deep\n"},
    });
    // /self.m3u names itself: it is fetched three times and its own URL comes back.
    EXPECT_EQ(ResolvePlaylistUrl(host.Url("/self.m3u")), host.Url("/self.m3u"));
    EXPECT_EQ(host.Targets(), (std::vector<std::string>{"/self.m3u", "/self.m3u", "/self.m3u"}));

    // /a.pls, /b.m3u and /c.m3u8 are fetched. /d.pls, the fourth link, is returned without a
    // request, so its too-deep entry is never reached.
    EXPECT_EQ(ResolvePlaylistUrl(host.Url("/a.pls")), host.Url("/d.pls"));
    // Six targets: three for /self.m3u plus three for the a, b, c chain.
    EXPECT_EQ(host.Targets().size(), 6u);
}

TEST_F(StreamResolution, RadioBrowserStationUrlIsResolvedOnlyWhenItNamesAPlaylist)
{
    PlaylistHost host({{"/listen.pls", "[playlist]\nFile1=http://s.invalid/live\n"},
                       {"/empty.pls", "[playlist]\n"}});
    // A Radio Browser URL that names a playlist is replaced by the playlist's first entry.
    EXPECT_EQ(ResolveStationUrl(Station(kSourceRadioBrowser, host.Url("/listen.pls"))), "http://s.invalid/live");
    // A playlist that gives nothing, or fails, leaves the station's own URL.
    EXPECT_EQ(ResolveStationUrl(Station(kSourceRadioBrowser, host.Url("/empty.pls"))), host.Url("/empty.pls"));
    // /gone.m3u answers 404, so the station's own URL is kept.
    EXPECT_EQ(ResolveStationUrl(Station(kSourceRadioBrowser, host.Url("/gone.m3u"))), host.Url("/gone.m3u"));
    // The .mp3 URL comes back unchanged and, as the target list below shows, is never requested.
    EXPECT_EQ(ResolveStationUrl(Station(kSourceRadioBrowser, host.Url("/stream.mp3"))), host.Url("/stream.mp3"));
    // An empty URL gives an empty result without any request.
    EXPECT_EQ(ResolveStationUrl(Station(kSourceRadioBrowser, "")), "");
    EXPECT_EQ(host.Targets(), (std::vector<std::string>{"/listen.pls", "/empty.pls", "/gone.m3u"}));
}

TEST_F(StreamResolution, TuneInStreamsDropPlaylistsAndRepeats)
{
    // s1 lists stream1 twice, then a playlist URL, then stream3. s2 is a single playlist URL whose
    // own entries include another playlist. s3 points at a playlist that answers 404, and s4 is an
    // M3U entry with a title.
    PlaylistHost host({
        {"/Tune.ashx?id=s1", "http://a.invalid/stream1\nhttp://a.invalid/stream1\n{host}/other.pls\nhttp://c.invalid/stream3\n"},
        {"/Tune.ashx?id=s2", "{host}/inner.pls\n"},
        {"/inner.pls", "[playlist]\nFile1=http://a.invalid/main\nTitle1=Main\nFile2={host}/more.m3u\nFile3=http://c.invalid/alt\n"},
        {"/Tune.ashx?id=s3", "{host}/gone.pls\n"},
        {"/Tune.ashx?id=s4", "#EXTM3U\n#EXTINF:-1,Only\nhttp://o.invalid/only\n"},
    });
    struct Case {
        const char* path;
        std::vector<std::pair<std::string, std::string>> choices;   // (url, label)
        std::vector<std::string> fetched;
    };
    // Labels come from an entry's title or its position. In s1, stream3 is the fourth line, so it
    // is Stream 4 even though lines two and three were dropped. In s2, File1 has the title Main
    // and File3, which has no title, is Stream 3. Playlists named inside a list (/other.pls,
    // /more.m3u) are dropped without a fetch, while a Tune.ashx body that is itself one playlist
    // URL (/inner.pls) is fetched.
    const Case cases[] = {
        {"/Tune.ashx?id=s1", {{"http://a.invalid/stream1", "Stream 1"}, {"http://c.invalid/stream3", "Stream 4"}},
         {"/Tune.ashx?id=s1"}},
        {"/Tune.ashx?id=s2", {{"http://a.invalid/main", "Main"}, {"http://c.invalid/alt", "Stream 3"}},
         {"/Tune.ashx?id=s2", "/inner.pls"}},
        {"/Tune.ashx?id=s3", {}, {"/Tune.ashx?id=s3", "/gone.pls"}},
        {"/Tune.ashx?id=s4", {{"http://o.invalid/only", "Only"}}, {"/Tune.ashx?id=s4"}},
        {"/Tune.ashx?id=missing", {}, {"/Tune.ashx?id=missing"}},
    };
    // The same slicing of the shared target list as in the playlist test.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const StreamChoice& choice : ListStationStreams(Station(kSourceTuneIn, host.Url(c.path))))
            got.emplace_back(choice.url, choice.label);
        EXPECT_EQ(got, c.choices) << c.path;
        const auto targets = host.Targets();
        EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(seen), targets.end()), c.fetched) << c.path;
        seen = targets.size();
    }
}

TEST_F(StreamResolution, IHeartStreamsComeInTheirKindsOrderWithPlaylistsResolved)
{
    PlaylistHost playlists({
        {"/z100.pls", "[playlist]\nFile1=http://s.invalid/from-pls\n"},
        {"/z100.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://s.invalid/hls-variant.aac\n"},
    });
    // The record is built by splicing this test's server URLs into raw JSON. It carries duplicate,
    // empty, non-string and unknown entries, plus a second hit whose stream does not appear in the
    // result.
    const std::string record = R"({"total":1,"hits":[{"id":1469,"name":"Z100","callLetters":"WHTZ-FM",
      "streams":{"secure_hls_stream":")" + playlists.Url("/missing.m3u8") + R"(",
                 "hls_stream":")" + playlists.Url("/z100.m3u8") + R"(",
                 "flv_stream":"",
                 "secure_shoutcast_stream":"http://s.invalid/shout",
                 "shoutcast_stream":"http://s.invalid/shout",
                 "pls_stream":")" + playlists.Url("/z100.pls") + R"(",
                 "stw_stream":"http://s.invalid/stw",
                 "secure_pls_stream":7,
                 "unknown_stream":"http://s.invalid/unknown"}},
      {"id":2,"streams":{"shoutcast_stream":"http://s.invalid/other-station"}}]})";
    LocalHttpServer directory(Routes({{"/api/v2/content/liveStations/1469", record}}));
    UseIHeart(directory);

    std::vector<std::pair<std::string, std::string>> got;
    for (const StreamChoice& choice : ListStationStreams(Station(kSourceIHeart, "", "1469")))
        got.emplace_back(choice.url, choice.label);
    // The order is by kind, not by the record's key order: secure_hls_stream comes first in the
    // JSON but last here. The secure shoutcast entry repeats the plain one's URL and adds no
    // second choice. The empty flv entry, the numeric secure_pls entry and the unknown kind give
    // none. PLS and HLS are replaced by what their playlists name, while the 404 from
    // /missing.m3u8 leaves that URL as it is.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"http://s.invalid/shout", "Shoutcast"},
                       {"http://s.invalid/from-pls", "PLS"},
                       {"http://s.invalid/hls-variant.aac", "HLS"},
                       {"http://s.invalid/stw", "STW"},
                       {playlists.Url("/missing.m3u8"), "HLS (Secure)"},
                   }));
    // Only the record lookup goes to the directory; the playlist fetches go to the other server.
    ASSERT_EQ(directory.Requests().size(), 1u);
    EXPECT_EQ(directory.Requests()[0].target, "/api/v2/content/liveStations/1469");
    // All returns every Accept header in order, so two separate headers are expected.
    EXPECT_EQ(directory.Requests()[0].All("Accept"), (std::vector<std::string>{"*/*", "application/json"}));
}

TEST_F(StreamResolution, IHeartRecordsWithoutStreamsGiveNoChoice)
{
    // The cases are: no streams key, streams given as a string, JSON cut short, and an empty body.
    const std::string cases[] = {
        R"({"hits":[{"id":1469,"name":"Z100"}]})",
        R"({"hits":[{"id":1469,"streams":"http://s.invalid/not-an-object"}]})",
        R"({"hits":[{"id":1469,"streams":{"shoutcast_stream":"http://s.invalid/cut")",
        "",
    };
    for (const std::string& record : cases) {
        // Always serves the same body whatever the path.
        LocalHttpServer directory(Always(record));
        UseIHeart(directory);
        EXPECT_TRUE(ListStationStreams(Station(kSourceIHeart, "", "1469")).empty()) << record;
    }
    // A station without an id is not looked up at all.
    LocalHttpServer directory(Always(R"({"hits":[{"streams":{"shoutcast_stream":"http://s.invalid/x"}}]})"));
    UseIHeart(directory);
    // An empty station id gives an empty list, and the check below shows that no request was made.
    EXPECT_TRUE(ListStationStreams(Station(kSourceIHeart, "", "")).empty());
    EXPECT_TRUE(directory.Requests().empty());
}

TEST_F(StreamResolution, OtherSourcesHaveNoStreamList)
{
    PlaylistHost host(std::map<std::string, std::string>{{"/a.pls", "[playlist]\nFile1=http://s.invalid/a\n"}});
    // A Radio Browser station gets no list, and its playlist is not fetched.
    EXPECT_TRUE(ListStationStreams(Station(kSourceRadioBrowser, host.Url("/a.pls"))).empty());
    EXPECT_TRUE(host.Targets().empty());
}
