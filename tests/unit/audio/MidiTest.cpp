// MIDI decode streams: length from the tempo map, the note heard, seeking,
// SoundFont handles, MIDI files the parser must refuse, and the general file
// open sending MIDI, known by name or content, to the synthesizer.
#include <cstring>

#include "AudioTestSupport.h"
#include "audio/MidiTiming.h"

using namespace audio;
using namespace audiotest;

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(MidiTimingParse, TempoMapGivesSecondsBothWays)
{
    const std::string smf = TwoNoteSmf();
    MidiTiming t;
    ASSERT_TRUE(ParseMidiTiming(reinterpret_cast<const unsigned char*>(smf.data()), smf.size(), &t));
    EXPECT_EQ(t.totalTicks, 1920);
    EXPECT_DOUBLE_EQ(MidiTicksToSeconds(t, 960), 1.0);
    EXPECT_DOUBLE_EQ(MidiTicksToSeconds(t, 1920), 1.5);
    EXPECT_EQ(MidiSecondsToTicks(t, 1.25), 1440);
    EXPECT_EQ(MidiSecondsToTicks(t, 0.5), 480);

    // The same file inside an RMID wrapper.
    const std::string riff = RmidFile(smf);
    MidiTiming r;
    ASSERT_TRUE(ParseMidiTiming(reinterpret_cast<const unsigned char*>(riff.data()), riff.size(), &r));
    EXPECT_EQ(r.totalTicks, 1920);
}

TEST(MidiTimingParse, RefusesBrokenFiles)
{
    const std::string good = TwoNoteSmf();
    const std::string broken[] = {
        "", "MThd", "not a midi file at all", good.substr(0, 14),           // header only, no track
        good.substr(0, 12) + std::string("\x00\x00", 2) + good.substr(14),  // division 0
        good.substr(0, 22) + std::string("\x00\x45", 2) + good.substr(24),  // data byte without a status
    };
    for (const auto& b : broken) {
        MidiTiming t;
        EXPECT_FALSE(ParseMidiTiming(reinterpret_cast<const unsigned char*>(b.data()), b.size(), &t)) << b.size();
    }
}

TEST_F(EngineTest, MidiStreamPlaysTheNoteForItsLength)
{
    const std::string mid = dir.File("a.mid");
    ASSERT_TRUE(WriteFile(mid, TwoNoteSmf()));
    const Handle font = MidiFontLoad(kFont);
    ASSERT_NE(font, 0u);
    ASSERT_TRUE(MidiStreamSetFont(0, font));

    for (std::uint32_t flags : {kStreamDecode, kStreamDecode | kMidiSincInterp}) {
        const Handle h = MidiStreamCreateFile(mid, flags);
        ASSERT_NE(h, 0u) << AudioErrorCode();
        EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetLength(h)), 1.5, 0.001);
        const std::vector<float> pcm = DecodeAll(h);
        const double seconds = pcm.size() / 2.0 / 44100.0;
        EXPECT_GE(seconds, 1.5);
        EXPECT_LT(seconds, 4.5);  // the release tail, not seconds of silence
        const std::vector<float> firstNote(pcm.begin() + 4410 * 2, pcm.begin() + 39690 * 2);
        EXPECT_GT(Rms(firstNote), 0.01);
        EXPECT_NEAR(PeakFrequency(firstNote, 2, 44100, 200, 1000), 440.0, 3.0);
        StreamFree(h);
    }

    // Seeking into the gap-free second note lands in the sound.
    const Handle h = MidiStreamCreateFile(mid, kStreamDecode);
    ASSERT_TRUE(ChannelSetPosition(h, ChannelSeconds2Bytes(h, 1.2), kPosFlush));
    EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetPosition(h)), 1.2, 0.001);
    std::vector<float> part(4410 * 2);
    ASSERT_GT(ChannelGetData(h, part.data(), static_cast<std::uint32_t>(part.size() * 4)), 0);
    std::vector<float> more(8820 * 2);
    ChannelGetData(h, more.data(), static_cast<std::uint32_t>(more.size() * 4));
    EXPECT_GT(Rms(more), 0.01);

    EXPECT_TRUE(MidiFontFree(font));
    EXPECT_FALSE(MidiFontFree(font));
    EXPECT_FALSE(MidiStreamSetFont(h, font));
    EXPECT_EQ(AudioErrorCode(), kErrHandle);
}

TEST_F(EngineTest, MidiErrorsAndFontErrors)
{
    ASSERT_TRUE(WriteFile(dir.File("bad.mid"), "MThd garbage"));
    EXPECT_EQ(MidiStreamCreateFile(dir.File("bad.mid"), kStreamDecode), 0u);
    EXPECT_EQ(AudioErrorCode(), kErrFileForm);
    EXPECT_EQ(MidiStreamCreateFile(dir.File("none.mid"), kStreamDecode), 0u);
    EXPECT_EQ(AudioErrorCode(), kErrFileOpen);
    EXPECT_EQ(MidiFontLoad(dir.File("bad.mid")), 0u);
    EXPECT_EQ(AudioErrorCode(), kErrFileForm);
    EXPECT_EQ(MidiFontLoad(dir.File("none.sf2")), 0u);
    EXPECT_EQ(AudioErrorCode(), kErrFileOpen);

    // A font set on a file stream is refused.
    const std::string wav = dir.File("a.wav");
    ASSERT_TRUE(MakeSineFile(wav, 0.2, 440, "-c:a pcm_s16le"));
    const Handle font = MidiFontLoad(kFont);
    EXPECT_FALSE(MidiStreamSetFont(StreamCreateFile(wav, kStreamDecode), font));
}

// Names MIDI is known by, in any case, and MIDI content under names that say
// nothing or say otherwise.
struct MidiFileCase {
    const char* name;
    bool rmid;
};
const MidiFileCase kMidiFiles[] = {
    {"song.mid", false},   {"SONG.MIDI", false}, {"karaoke.kar", false},  {"wrapped.rmi", true},
    {"tune.dat", false},   {"tune.mp3", false},  {"wrapped.wav", true},   {"no_extension", false},
};

TEST_F(EngineTest, FileOpenPlaysMidiKnownByNameOrContent)
{
    // No font is set: the system's default SoundFont must sound.
    const std::string smf = TwoNoteSmf();
    for (const MidiFileCase& c : kMidiFiles) {
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteFile(path, c.rmid ? RmidFile(smf) : smf));
        std::vector<float> rendered[2];
        for (const bool sinc : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sinc ? ", sinc" : ", default interpolation"));
            const std::uint32_t flags = kStreamDecode | kUnicodePath | (sinc ? kMidiSincInterp : 0u);
            const Handle h = StreamCreateFile(path, flags);
            ASSERT_NE(h, 0u) << AudioErrorCode();
            ChannelInfo info;
            ASSERT_TRUE(ChannelGetInfo(h, &info));
            EXPECT_EQ(info.flags & flags, flags);
            EXPECT_NEAR(ChannelBytes2Seconds(h, ChannelGetLength(h)), 1.5, 0.001);
            rendered[sinc] = DecodeAll(h);
            ExpectTwoNoteRendering(rendered[sinc], info.freq);
            StreamFree(h);
        }
        // The flag reaches the synthesizer: its interpolation changes the samples.
        EXPECT_FALSE(rendered[0] == rendered[1]) << c.name;
    }

    // Without the decode flag the MIDI channel plays instead of being pulled.
    const Handle h = StreamCreateFile(dir.File("tune.dat"), 0);
    ASSERT_NE(h, 0u) << AudioErrorCode();
    std::vector<float> buf(1024);
    EXPECT_EQ(ChannelGetData(h, buf.data(), 4096), -1);
    EXPECT_EQ(AudioErrorCode(), kErrNotAvailable);
    ASSERT_TRUE(ChannelPlay(h, false));
    EXPECT_TRUE(WaitFor([&] { return ChannelGetPosition(h) > ChannelSeconds2Bytes(h, 0.2); }, 3.0));
}

TEST_F(EngineTest, FileOpenGivesMidiFailuresTheirCodes)
{
    const struct {
        const char* name;
        bool exists;
        std::string bytes;
        int code;
    } cases[] = {
        {"none.mid", false, "", kErrFileOpen},
        {"empty.kar", true, "", kErrFileForm},
        {"broken.midi", true, "MThd garbage", kErrFileForm},
        {"broken.dat", true, "MThd garbage", kErrFileForm},
        {"hollow.rmi", true, std::string("RIFF\x04\0\0\0RMID", 12), kErrFileForm},  // no data chunk
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.exists) {
            ASSERT_TRUE(WriteFile(path, c.bytes));
        }
        EXPECT_EQ(StreamCreateFile(path, kStreamDecode), 0u) << c.name;
        EXPECT_EQ(AudioErrorCode(), c.code) << c.name;
    }
}

}  // namespace
