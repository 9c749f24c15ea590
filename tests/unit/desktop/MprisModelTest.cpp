// How the desktop's media controls see the player and what their calls
// become: plain values, no bus.
#include "desktop/MprisModel.h"

#include "app/Commands.h"
#include "playback/TagBlocks.h"
#include "unit/tags/TagFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tagtest::Id3v1Record;
using tagtest::ListBlock;

// Builds the state every test starts from: playing, seekable, with a track id that the SetPosition
// calls below must match and a length of 120 s in microseconds (120,000,000), which bounds the
// positions SetPosition accepts.
MprisState Playing()
{
    MprisState s;
    s.playState = MprisPlayState::Playing;
    s.canSeek = true;
    s.metadata.trackId = "/org/corvane/track/7";
    s.metadata.lengthUs = 120'000'000;
    return s;
}

// Copies the base state and changes only the play state, so each table row varies one input.
MprisState WithState(MprisPlayState play)
{
    MprisState s = Playing();
    s.playState = play;
    return s;
}

std::string Show(const std::optional<MprisCommand>& c)
{
    // Renders a command as "id/lParam", or "none" when absent, so one EXPECT_EQ compares both
    // fields and a failure prints both; Cmd builds the expected side in the same shape, with
    // lParam 0 for commands that take no argument.
    return c ? std::to_string(c->id) + "/" + std::to_string(c->lParam) : "none";
}

std::string Cmd(int id, long lParam = 0)
{
    return std::to_string(id) + "/" + std::to_string(lParam);
}

TEST(MprisModel, MethodsBecomeTheKeysCommandsOnlyWhereTheyActLikeTheDesktopExpects)
{
    // Each row is a bus method name, the player's state when it arrives, and the expected command
    // string; the expected string is built by Cmd, or is "none" where the method must have no
    // effect.
    const struct {
        const char* method;
        MprisPlayState state;
        std::string expected;
    } cases[] = {
        {"PlayPause", MprisPlayState::Playing, Cmd(cmd::PlayPause)},
        {"PlayPause", MprisPlayState::Stopped, Cmd(cmd::PlayPause)},
        {"Next", MprisPlayState::Paused, Cmd(cmd::Next)},
        {"Previous", MprisPlayState::Playing, Cmd(cmd::Previous)},
        {"Stop", MprisPlayState::Playing, Cmd(cmd::Stop)},
        {"Raise", MprisPlayState::Stopped, Cmd(cmd::TrayRestore)},
        {"Quit", MprisPlayState::Playing, Cmd(cmd::Exit)},
        // The X key restarts a playing item; the desktop's Play must not.
        {"Play", MprisPlayState::Playing, "none"},
        {"Play", MprisPlayState::Paused, Cmd(cmd::Play)},
        {"Play", MprisPlayState::Stopped, Cmd(cmd::Play)},
        // A second Pause would rewind once more.
        {"Pause", MprisPlayState::Paused, "none"},
        {"Pause", MprisPlayState::Stopped, "none"},
        {"Pause", MprisPlayState::Playing, Cmd(cmd::Pause)},
        {"Eject", MprisPlayState::Playing, "none"},
    };
    // The trace names the method and the state using PlaybackStatusName, so a failing row can be
    // told apart in the output.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " in " + PlaybackStatusName(c.state));
        EXPECT_EQ(Show(CommandOfMethod(c.method, WithState(c.state))), c.expected);
    }
}

// Offsets and positions arrive in microseconds and leave as milliseconds: 5,000,000 us becomes
// lParam 5000, and -2,500,000 becomes -2500 with its sign kept.
TEST(MprisModel, SeekingAndPositionsTravelInMilliseconds)
{
    const MprisState s = Playing();
    EXPECT_EQ(Show(CommandOfSeek(5'000'000, s)), Cmd(cmd::SeekOffset, 5000));
    EXPECT_EQ(Show(CommandOfSeek(-2'500'000, s)), Cmd(cmd::SeekOffset, -2500));
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/7", 30'000'000, s)), Cmd(cmd::SeekPosition, 30000));
    // The position range is inclusive at both ends: 120,000,000 us, exactly the length, is
    // accepted, while -1 and 120,000,001 below are refused.
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/7", 120'000'000, s)), Cmd(cmd::SeekPosition, 120000));
    // Another item, a place outside this one, or a live stream: no effect.
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/6", 30'000'000, s)), "none");
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/7", -1, s)), "none");
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/7", 120'000'001, s)), "none");
    // With canSeek cleared, both a relative seek and an absolute seek even to 0 give no command.
    MprisState live = s;
    live.canSeek = false;
    EXPECT_EQ(Show(CommandOfSeek(5'000'000, live)), "none");
    EXPECT_EQ(Show(CommandOfSetPosition("/org/corvane/track/7", 0, live)), "none");
}

TEST(MprisModel, RelativeSeekPastTheEndIsNextAndBeforeTheStartIsTheStart)
{
    // Each row gives position, length and offset in one unit, the expected next flag and the
    // expected target.
    const struct {
        double position, length, offset;
        bool next;
        double target;
    } cases[] = {
        {10, 100, 5, false, 15},
        {10, 100, -30, false, 0},
        {95, 100, 5, false, 100},
        {95, 100, 6, true, 0},
    };
    for (const auto& c : cases) {
        // The plan clamps or advances: 10+5 gives 15; 10-30 gives -20, clamped to 0; 95+5 lands
        // exactly on the length and stays a seek to 100; 95+6 passes it, so next is set and the
        // target is 0.
        const SeekPlan plan = PlanSeekOffset(c.position, c.length, c.offset);
        EXPECT_EQ(plan.next, c.next) << c.position << " + " << c.offset;
        EXPECT_DOUBLE_EQ(plan.target, c.target);
    }
}

TEST(MprisModel, SettablePropertiesMapToRepeatShuffleVolumeAndTempo)
{
    MprisState s = Playing();
    s.repeatMode = 0;
    s.shuffle = false;
    // Loop status names map to repeat modes, Track to 1 and Playlist to 2; "None" while repeatMode
    // is already 0 gives no command, and lowercase "track" is not a name at all, so the match is
    // case-sensitive.
    EXPECT_EQ(Show(CommandOfLoopStatus("Track", s)), Cmd(cmd::SetRepeatMode, 1));
    EXPECT_EQ(Show(CommandOfLoopStatus("Playlist", s)), Cmd(cmd::SetRepeatMode, 2));
    EXPECT_EQ(Show(CommandOfLoopStatus("None", s)), "none");   // already so: nothing said
    EXPECT_EQ(Show(CommandOfLoopStatus("track", s)), "none");  // not a loop status
    // Shuffle is a command with no argument and is sent only when the wanted value differs from
    // s.shuffle: true while off toggles it, false while off gives nothing.
    EXPECT_EQ(Show(CommandOfShuffle(true, s)), Cmd(cmd::Shuffle));
    EXPECT_EQ(Show(CommandOfShuffle(false, s)), "none");

    // Volume is sent times 1000: 0.5 becomes 500; -1.0 clamps to 0 and 9.0 clamps to 4000; NaN
    // gives no command rather than a clamped value.
    EXPECT_EQ(Show(CommandOfVolume(0.5, s)), Cmd(cmd::SetVolumeLevel, 500));
    EXPECT_EQ(Show(CommandOfVolume(-1.0, s)), Cmd(cmd::SetVolumeLevel, 0));
    EXPECT_EQ(Show(CommandOfVolume(9.0, s)), Cmd(cmd::SetVolumeLevel, 4000));
    EXPECT_EQ(Show(CommandOfVolume(std::nan(""), s)), "none");

    // The tempo runs from -75 % to +200 %: speed 0.25 to 3.
    EXPECT_DOUBLE_EQ(MprisMinimumRate(), 0.25);
    EXPECT_DOUBLE_EQ(MprisMaximumRate(), 3.0);
    // Rate is 1 + tempo/100: tempo 50 gives 1.5, and rate 0.75 maps back to tempo -25.
    EXPECT_DOUBLE_EQ(RateOfTempo(50), 1.5);
    EXPECT_DOUBLE_EQ(TempoOfRate(0.75), -25);
    // Rate is sent times 1000 and clamped to the range above: 0.1 becomes 250 and 8.0 becomes
    // 3000, but infinity gives no command.
    EXPECT_EQ(Show(CommandOfRate(1.5, s)), Cmd(cmd::SetTempoRate, 1500));
    EXPECT_EQ(Show(CommandOfRate(0.1, s)), Cmd(cmd::SetTempoRate, 250));
    EXPECT_EQ(Show(CommandOfRate(8.0, s)), Cmd(cmd::SetTempoRate, 3000));
    EXPECT_EQ(Show(CommandOfRate(std::numeric_limits<double>::infinity(), s)), "none");
    // Rate 0 means pause, and only a playing item pauses.
    EXPECT_EQ(Show(CommandOfRate(0.0, s)), Cmd(cmd::Pause));
    // The same rate 0 while paused gives no command.
    EXPECT_EQ(Show(CommandOfRate(0.0, WithState(MprisPlayState::Paused))), "none");
}

TEST(MprisModel, StatusNamesAndLoopStatusRoundTrip)
{
    EXPECT_STREQ(PlaybackStatusName(MprisPlayState::Playing), "Playing");
    EXPECT_STREQ(PlaybackStatusName(MprisPlayState::Paused), "Paused");
    EXPECT_STREQ(PlaybackStatusName(MprisPlayState::Stopped), "Stopped");
    // Modes 0, 1 and 2 each survive the trip through their name and back; an unknown name such as
    // the empty string gives -1.
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(RepeatModeOfLoopStatus(LoopStatusName(mode)), mode);
    EXPECT_EQ(RepeatModeOfLoopStatus(""), -1);
}

TEST(MprisModel, AddressesAndPathsConvertBothWays)
{
    // Each row pairs a playlist entry with its URI, and the loop checks both directions.
    const struct {
        const char* entry;
        const char* uri;
    } cases[] = {
        {"/music/a.mp3", "file:///music/a.mp3"},
        {"/music/My Song #1 (live) 100%.flac", "file:///music/My%20Song%20%231%20%28live%29%20100%25.flac"},
        {"/musique/été/ça.ogg", "file:///musique/%C3%A9t%C3%A9/%C3%A7a.ogg"},
        {"http://radio.example/stream?x=1", "http://radio.example/stream?x=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UriOfEntry(c.entry), c.uri);
        EXPECT_EQ(EntryOfUri(c.uri).value_or("(none)"), c.entry);
    }
    // A localhost host is accepted and dropped, an upper-case scheme is recognised but the text is
    // returned as given, and a query or fragment is cut from a file URI.
    EXPECT_EQ(EntryOfUri("file://localhost/music/a.mp3").value_or("(none)"), "/music/a.mp3");
    EXPECT_EQ(EntryOfUri("HTTPS://radio.example/s").value_or("(none)"), "HTTPS://radio.example/s");
    EXPECT_EQ(EntryOfUri("file:///music/a.mp3?query#frag").value_or("(none)"), "/music/a.mp3");
    // Other hosts, other schemes, bad escapes and an embedded NUL are refused.
    for (const char* bad : {"file://server/music/a.mp3", "ftp://host/a.mp3", "smb://host/a.mp3", "/music/a.mp3",
                            "file:///a%2", "file:///a%zz", "file:///a%00b", "file:", ""}) {
        // Refused: a host other than localhost, ftp and smb schemes, a bare path with no scheme, a
        // truncated escape, non-hex digits, an escaped NUL, a lone "file:" and the empty string.
        EXPECT_FALSE(EntryOfUri(bad).has_value()) << bad;
    }
    // Raw control characters (an escaped line break is a name's own).
    EXPECT_FALSE(EntryOfUri(std::string("file:///a\0b", 11)).has_value());
    EXPECT_FALSE(EntryOfUri("http://host/a\nb").has_value());
    // An escaped %0A decodes to a newline and is kept, while the raw newline above is refused.
    EXPECT_EQ(EntryOfUri("file:///a%0Ab").value_or("(none)"), "/a\nb");
}

TEST(MprisModel, MetadataComesFromTagsWithTheFallbacksTheTitleUses)
{
    // Each case gives tag blocks and the title, artist and album expected from them; the path and
    // length are the same for all.
    const struct {
        const char* name;
        TagBlocks tags;
        const char* title;
        const char* artist;
        const char* album;
    } cases[] = {
        {"vorbis comments", [] {
             TagBlocks b;
             b.vorbis = ListBlock({"TITLE=Song", "ARTIST=Band", "ALBUM=Record"});
             return b;
         }(), "Song", "Band", "Record"},
        {"id3v1 only", [] {
             TagBlocks b;
             b.id3v1 = Id3v1Record({"Old song", "Old band", "Old record", "1999", "", 0, 255, ' '});
             return b;
         }(), "Old song", "Old band", "Old record"},
        {"a station's stream title", [] {
             TagBlocks b;
             // The stream title "Band - Song" is split at " - " into artist and title, and the
             // icy-name header supplies the album.
             b.meta = "StreamTitle='Band - Song';";
             b.icy = ListBlock({"icy-name:Radio One"});
             return b;
         }(), "Song", "Band", "Radio One"},
        {"nothing: the file name", TagBlocks{}, "track 01.mp3", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path and 61.5 s length in every case give the %20-escaped URL and 61,500,000
        // us.
        const MprisMetadata m = MetadataOfItem(c.tags, "/music/track 01.mp3", 61.5);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.artist, c.artist);
        EXPECT_EQ(m.album, c.album);
        EXPECT_EQ(m.url, "file:///music/track%2001.mp3");
        EXPECT_EQ(m.lengthUs, 61'500'000);
    }
    // A length of 0 for a stream is reported as -1 microseconds rather than 0.
    EXPECT_EQ(MetadataOfItem(TagBlocks{}, "http://radio.example/live", 0).lengthUs, -1);
}

TEST(MprisModel, OnlyChangedPropertiesAreAnnouncedAndPositionNever)
{
    const MprisState a = Playing();
    MprisState b = a;
    // Position alone changes here, and it is never announced, so the list stays empty.
    b.positionUs += 5'000'000;
    EXPECT_TRUE(ChangedPlayerProperties(a, b).empty());
    b.playState = MprisPlayState::Paused;
    b.canPause = !a.canPause;
    b.metadata.title = "Other";
    // Three properties changed, and the names come back in this order: PlaybackStatus, Metadata,
    // CanPause.
    EXPECT_EQ(ChangedPlayerProperties(a, b), (std::vector<std::string>{"PlaybackStatus", "Metadata", "CanPause"}));
}

TEST(MprisModel, AJumpIsMoreThanASecondAwayFromWherePlayingLeads)
{
    // The sample fields, in the order the cases use them: item, position in seconds, clock in
    // seconds, tempo rate and a playing flag.
    PositionSample before{"/t/1", 10.0, 100.0, 1.0, true};
    const struct {
        const char* name;
        PositionSample now;
        bool jumped;
    } cases[] = {
        {"played on", {"/t/1", 12.0, 102.0, 1.0, true}, false},
        {"played on at double tempo", {"/t/1", 14.0, 102.0, 2.0, true}, false},
        {"seeked forward", {"/t/1", 20.0, 102.0, 1.0, true}, true},
        {"seeked back", {"/t/1", 2.0, 102.0, 1.0, true}, true},
        {"another item", {"/t/2", 0.0, 102.0, 1.0, true}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionJumped(before, c.now), c.jumped) << c.name;
    // While paused the position stays put.
    before.playing = false;
    EXPECT_FALSE(PositionJumped(before, {"/t/1", 10.0, 130.0, 1.0, false}));
    EXPECT_TRUE(PositionJumped(before, {"/t/1", 40.0, 130.0, 1.0, false}));
}

}  // namespace
