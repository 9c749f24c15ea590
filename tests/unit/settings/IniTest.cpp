/*
 * Tests an INI reader and writer in two layers. IniParse turns raw bytes, in any accepted
 * encoding, into an IniDocument. The lookup, conversion and editing functions work on that
 * document, and IniSerialize turns it back into UTF-8 text with LF line ends. The document cases
 * fix the lookup rules, number parsing, buffer truncation, in-place edits, refusal of text that
 * would read back as something else, and stability under random input. The fixture tests then run
 * the path-based functions, which take a file name instead of a document, against real files in a
 * temporary folder from TempFolderTest.
 */
#include "storage/IniDocument.h"
#include "storage/IniFile.h"

#include "SettingsTestSupport.h"

#include <climits>
#include <sys/time.h>
#include <random>

namespace {

// The same file with every line ending and with junk around the keys.
const char* const kMixedFile =
    "; written by hand\r\n"
    "stray=before any section\r\n"
    "[ Playback ]\r\n"
    "  Volume = 80  \r\n"
    "volume=10\r\n"
    "DeviceName=\"  Speakers  \"\r"
    "Quoted='x'\n"
    "no equals sign here\n"
    "=orphan value\n"
    "[playback]\n"
    "Volume=99\n"
    "Later=only in the second copy\n"
    "[Empty]\n"
    "[Unclosed\n"
    "Key=in Empty, after a broken header";

// Each case names a section and key and the value the lookup must give, or nullptr where nothing
// may be found. Together they show that the first copy of a section and the first of duplicated
// keys win. Lines without '=' or with an empty key are dropped, keys before any header cannot be
// reached, and a broken header line does not end the section above it.
TEST(IniDocument, LookupFollowsPrivateProfileRules)
{
    // The text mixes CRLF, lone CR and LF line ends, so one parse covers all three.
    const IniDocument doc = IniParse(kMixedFile);
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"Playback", "Volume", "80"},          // trimmed; first of duplicated keys
        {"PLAYBACK", "VOLUME", "80"},          // names ignore case
        {"Playback", "DeviceName", "  Speakers  "},  // quotes keep the blanks
        {"Playback", "Quoted", "x"},
        {"Playback", "Later", nullptr},        // a later copy of a section is not read
        {"Playback", "no equals sign here", nullptr},
        {"Playback", "", nullptr},
        {"Empty", "Key", "in Empty, after a broken header"},
        {"", "stray", nullptr},
        {"Missing", "Volume", nullptr},
    };
    for (const Case& c : cases) {
        const std::string* v = IniFindValue(doc, c.section, c.key);
        if (c.expected) {
            // ASSERT rather than EXPECT, so a missing key stops the test before the dereference
            // below.
            ASSERT_NE(v, nullptr) << c.section << "/" << c.key;
            EXPECT_EQ(*v, c.expected) << c.section << "/" << c.key;
        } else {
            EXPECT_EQ(v, nullptr) << c.section << "/" << c.key;
        }
    }
}

TEST(IniDocument, IntegerReadingTakesTheLeadingNumber)
{
    struct Case { const char* stored; int expected; };
    // Values are read from the leading signed decimal digits after blanks: "3.9" stops at the dot
    // to give 3, and "0x10" stops after the 0. Out-of-range numbers clamp to INT_MAX or INT_MIN.
    // Text with no digits gives 0, but an empty value counts as missing and gives the default -3.
    const Case cases[] = {
        {"42", 42}, {"  -7 apples", -7}, {"+5", 5}, {"3.9", 3}, {"abc", 0}, {"-", 0},
        {"0x10", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"", -3},
    };
    for (const Case& c : cases) {
        // Each stored text is wrapped in a one-key file under section S.
        const IniDocument doc = IniParse(std::string("[S]\nK=") + c.stored + "\n");
        EXPECT_EQ(IniGetInt(doc, "S", "K", -3), c.expected) << "'" << c.stored << "'";
    }
    // An empty document gives the default too.
    EXPECT_EQ(IniGetInt(IniParse(""), "S", "K", 17), 17);
}

TEST(IniDocument, DecimalReadingTakesTheLeadingNumberOnly)
{
    struct Case { const char* text; double expected; };
    // Only a plain decimal prefix with optional sign, fraction and exponent is read, so "
    // -2.25e1x" gives -22.5. nan, inf, hex floats and the overflowing 1e999 all give 0.0, as does
    // text that does not start with a number.
    const Case cases[] = {
        {"1.5", 1.5}, {" -2.25e1x", -22.5}, {".5", 0.5}, {"7.", 7.0}, {"+3", 3.0},
        {"1,5", 1.0},  // a full stop, whatever the locale
        {"abc", 0.0}, {"", 0.0}, {"nan", 0.0}, {"inf", 0.0}, {"1e999", 0.0}, {"0x1p3", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(IniParseDouble(c.text), c.expected) << "'" << c.text << "'";

    // IniFormatDouble writes fixed notation with exactly the given number of decimals. It rounds
    // 0.0005 at three places to "0.001" and does not switch to exponent form for 12000.
    EXPECT_EQ(IniFormatDouble(-0.5, 2), "-0.50");
    EXPECT_EQ(IniFormatDouble(1.0, 1), "1.0");
    EXPECT_EQ(IniFormatDouble(0.0005, 3), "0.001");
    EXPECT_EQ(IniFormatDouble(12000.0, 1), "12000.0");
}

TEST(IniDocument, BufferLimitCountsCharactersNotBytes)
{
    // "é" is one UTF-16 unit, the musical symbol two; neither may be split.
    const IniDocument doc = IniParse("[S]\nK=ab\xC3\xA9\xF0\x9D\x84\x9E" "cd\n");
    // The buffer counts UTF-16 units, one of them kept for a terminator. Buffer 3 leaves room for
    // "ab". Buffer 5 leaves four units: "ab" and the one-unit character fit, but the two-unit
    // symbol would need a fifth. Buffer 6 is the first size that takes the symbol whole, and 0 and
    // 1 give an empty string.
    struct Case { size_t buffer; const char* expected; };
    const Case cases[] = {
        {0, ""}, {1, ""}, {3, "ab"}, {4, "ab\xC3\xA9"}, {5, "ab\xC3\xA9"},
        {6, "ab\xC3\xA9\xF0\x9D\x84\x9E"}, {100, "ab\xC3\xA9\xF0\x9D\x84\x9E" "cd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniGetString(doc, "S", "K", "unused", c.buffer), c.expected) << c.buffer;
    // The default is cut the same way: buffer 4 keeps three characters of "default".
    EXPECT_EQ(IniGetString(doc, "S", "Missing", "default", 4), "def");
}

TEST(IniDocument, WritingReplacesInPlaceAndKeepsTheRestOfTheFile)
{
    // New keys go after the last key of their section, ahead of any blank line or comment that
    // follows it. An unknown section is appended at the end of the file.
    IniDocument doc = IniParse(
        "; comment\n[Playback]\nvolume=10\nShuffle=1\n\n[Hotkeys]\nCount=0\n; end\n");
    // Section and key match without regard to case, so this replaces "volume=10" on its own line
    // and writes the key with the caller's spelling.
    ASSERT_TRUE(IniSetString(doc, "PLAYBACK", "Volume", "55"));
    ASSERT_TRUE(IniSetString(doc, "Playback", "Rate", "1.00"));
    ASSERT_TRUE(IniSetString(doc, "Hotkeys", "Enabled", "1"));
    ASSERT_TRUE(IniSetString(doc, "New", "Key", "v"));
    EXPECT_EQ(IniSerialize(doc),
              "; comment\n[Playback]\nVolume=55\nShuffle=1\nRate=1.00\n\n"
              "[Hotkeys]\nCount=0\nEnabled=1\n; end\n[New]\nKey=v\n");
}

TEST(IniDocument, ValuesReadBackExactlyAndUnstorableTextIsRefused)
{
    IniDocument doc;
    // Blanks at both ends, both kinds of quote, a lone quote, '=' and ';', an empty value and
    // bracketed text must all come back unchanged after serializing and parsing again.
    const std::string values[] = {"  padded  ", "\"quoted\"", "'single'", "\"", "a=b;c", "", "[x]"};
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(IniSetString(doc, "S", "K" + std::to_string(i), values[i]));
    const IniDocument reread = IniParse(IniSerialize(doc));
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string* v = IniFindValue(reread, "S", "K" + std::to_string(i));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, values[i]);
    }

    // A line break would let a value plant keys of its own.
    const std::string before = IniSerialize(doc);
    // Each refused call returns false.
    EXPECT_FALSE(IniSetString(doc, "S", "K0", "x\n[Playback]\nVolume=400"));
    EXPECT_FALSE(IniSetString(doc, "S", "K0", "x\ry"));
    EXPECT_FALSE(IniSetString(doc, "S", "K0", std::string("x\0y", 3)));
    // Keys holding '=', empty keys, keys starting with ';', sections holding ']' and empty
    // sections are refused as well, since written out they would read back as something else.
    EXPECT_FALSE(IniSetString(doc, "S", "a=b", "v"));
    EXPECT_FALSE(IniSetString(doc, "S", "", "v"));
    EXPECT_FALSE(IniSetString(doc, "S", ";k", "v"));
    EXPECT_FALSE(IniSetString(doc, "S]x", "k", "v"));
    EXPECT_FALSE(IniSetString(doc, "", "k", "v"));
    // A refused call leaves the document exactly as it was.
    EXPECT_EQ(IniSerialize(doc), before);
}

TEST(IniDocument, ClearingASectionEmptiesEveryCopyOfIt)
{
    // The same section appears twice, the second time in different case.
    IniDocument doc = IniParse(
        "[Playlist]\nTrack0=a\nTrack1=b\n[State]\nTrackCount=2\n[playlist]\nTrack2=c\n");
    IniClearSection(doc, "PLAYLIST");
    // The first header stays with no keys under it, while the later copy goes, header and all.
    EXPECT_EQ(IniSerialize(doc), "[Playlist]\n[State]\nTrackCount=2\n");
    // A new key then lands under the remaining header, and IniSectionEntries lists only that key.
    ASSERT_TRUE(IniSetString(doc, "Playlist", "Track0", "z"));
    EXPECT_EQ(IniSectionEntries(doc, "playlist"),
              (std::vector<std::pair<std::string, std::string>>{{"Track0", "z"}}));
}

TEST(IniDocument, WindowsEncodingsAreReadAsUtf8)
{
    const std::string text = "[General]\nLanguage=fr\n[Playback]\nDeviceName=Haut-parleurs \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // The same text in UTF-16, written out by hand.
    const char16_t* u16 = u"[General]\r\nLanguage=fr\r\n[Playback]\r\nDeviceName=Haut-parleurs \u00E9 \u20AC \U0001F3B5\r\n";
    // Each UTF-16 unit, both halves of the surrogate pair included, is split into its low and high
    // byte, low first for LE and high first for BE.
    for (const char16_t* p = u16; *p; ++p) {
        le += static_cast<char>(*p & 0xFF);
        le += static_cast<char>(*p >> 8);
        be += static_cast<char>(*p >> 8);
        be += static_cast<char>(*p & 0xFF);
    }
    struct Case { const char* name; std::string bytes; std::string device; };
    // Each case must yield the same UTF-8 device name. The sources are a UTF-8 file, UTF-16 files
    // marked by a little- or big-endian byte-order mark, and a file whose non-ASCII bytes are read
    // as Windows-1252.
    const Case cases[] = {
        {"utf-8", text, "Haut-parleurs \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"utf-16le", le, "Haut-parleurs \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"utf-16be", be, "Haut-parleurs \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"1252 line", "[Playback]\nDeviceName=Haut-parleurs \xE9 \x80 \x81\n",
         "Haut-parleurs \xC3\xA9 \xE2\x82\xAC \xC2\x81"},
    };
    for (const Case& c : cases) {
        const IniDocument doc = IniParse(c.bytes);
        EXPECT_EQ(IniGetString(doc, "Playback", "DeviceName", "", 256), c.device) << c.name;
    }
    // A file edited in two editors: Windows-1252 on one line, UTF-8 (and
    // its byte-order mark) on the others.
    const IniDocument doc = IniParse("\xEF\xBB\xBF[Playback]\nDeviceName=Caf\xE9\n"
                                     "[Recording]\nPath=/home/\xC3\xA9l\xC3\xA8ve\n");
    // Encoding is chosen line by line: the byte-order mark is dropped, the line that is not valid
    // UTF-8 is read as Windows-1252, and the valid UTF-8 line is kept as it is.
    EXPECT_EQ(IniGetString(doc, "Playback", "DeviceName", "", 256), "Caf\xC3\xA9");
    EXPECT_EQ(IniGetString(doc, "Recording", "Path", "", 512), "/home/\xC3\xA9l\xC3\xA8ve");
}

// Parsing, writing and parsing again must give the same values: what a
// save writes is what the next start reads.
void ExpectStableRoundTrip(const std::string& bytes)
{
    const IniDocument first = IniParse(bytes);
    const std::string written = IniSerialize(first);
    const IniDocument second = IniParse(written);
    // Serializing the reparsed document must give the same bytes as the first serialization.
    EXPECT_EQ(IniSerialize(second), written);
    // The loop starts at index 1, so the first entry of sections is not compared. Every key of the
    // others must read back with its first value.
    for (size_t i = 1; i < first.sections.size(); ++i) {
        for (const auto& [key, value] : IniSectionEntries(first, first.sections[i].name)) {
            const std::string* v = IniFindValue(second, first.sections[i].name, key);
            ASSERT_NE(v, nullptr) << key;
            EXPECT_EQ(*v, value) << key;
        }
    }
}

TEST(IniDocument, HostileInputParsesAndRoundTrips)
{
    // Fixed seed, so every run sees the same bytes and a failure repeats.
    std::mt19937 rng(1234);
    // Each size is first filled with arbitrary bytes and then refilled from the punctuation
    // alphabet.
    for (size_t size : {1u, 7u, 64u, 4096u, 65536u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng() & 0xFF);
        ExpectStableRoundTrip(bytes);
        // Random text made of INI punctuation hits the parser's branches.
        const char alphabet[] = "[]=;\"' \t\r\nab";
        for (char& b : bytes)
            b = alphabet[rng() % (sizeof alphabet - 1)];
        ExpectStableRoundTrip(bytes);
    }
    ExpectStableRoundTrip("");
    ExpectStableRoundTrip("[Playback]\nVolume=5");  // no trailing newline
    ExpectStableRoundTrip("\xEF\xBB\xBF\xEF\xBB\xBF[Playback]\nVolume=5\n");  // two byte-order marks
    // A 100000-character value must survive and must not swallow the key after it.
    ExpectStableRoundTrip("[Playback]\nDeviceName=" + std::string(100000, 'x') + "\nVolume=5\n");
    // The explicit length 22 keeps the embedded NUL bytes that the C-string constructor would stop
    // at.
    ExpectStableRoundTrip(std::string("[Play\0back]\nVol\0ume=5\n", 22));

    // A last line with no newline is still read as a key.
    const IniDocument doc = IniParse("[Playback]\nVolume=5");
    EXPECT_EQ(IniGetInt(doc, "Playback", "Volume", 0), 5);
}

// Gets the temporary folder and the Path, ReadBytes and WriteBytes helpers from TempFolderTest.
class IniFileTest : public TempFolderTest {};

TEST_F(IniFileTest, OneKeyOperationsOnAFile)
{
    const std::string path = Path("Corvane.ini");
    // The file does not exist yet, so both reads give their defaults.
    EXPECT_EQ(IniReadInt(path, "Playback", "AllowMultipleInstances", 0), 0);
    EXPECT_EQ(IniReadString(path, "Playback", "DeviceName", "dflt", 256), "dflt");

    ASSERT_TRUE(IniWriteString(path, "Playback", "AllowMultipleInstances", "1"));
    ASSERT_TRUE(IniWriteString(path, "Hotkeys", "Hotkey0", "3,65,1"));
    // Names match regardless of case in the file functions too.
    EXPECT_EQ(IniReadInt(path, "playback", "allowmultipleinstances", 0), 1);
    EXPECT_EQ(IniReadString(path, "Hotkeys", "Hotkey0", "", 64), "3,65,1");

    ASSERT_TRUE(IniClearSection(path, "Hotkeys"));
    EXPECT_EQ(IniReadString(path, "Hotkeys", "Hotkey0", "gone", 64), "gone");
    // Clearing keeps the [Hotkeys] header with nothing under it, and the file is plain UTF-8 with
    // LF ends.
    EXPECT_EQ(ReadBytes(path), "[Playback]\nAllowMultipleInstances=1\n[Hotkeys]\n");

    // A value with a line break is refused, and the file keeps its bytes.
    EXPECT_FALSE(IniWriteString(path, "Playback", "DeviceName", "a\nb"));
    EXPECT_EQ(ReadBytes(path), "[Playback]\nAllowMultipleInstances=1\n[Hotkeys]\n");
}

TEST_F(IniFileTest, AFileFromWindowsIsRewrittenAsUtf8WithItsKeys)
{
    const std::string path = Path("Corvane.ini");
    // The file is built by hand as UTF-16LE with a byte-order mark and CRLF ends.
    std::string le = "\xFF\xFE";
    for (const char16_t* p = u"[Hotkeys]\r\nCount=1\r\nHotkey0=3,65,1\r\n[General]\r\nLanguage=fr\r\n"; *p; ++p) {
        le += static_cast<char>(*p & 0xFF);
        le += static_cast<char>(*p >> 8);
    }
    WriteBytes(path, le);
    ASSERT_TRUE(IniWriteString(path, "Playback", "Volume", "50"));
    // One write converts the whole file. It drops the byte-order mark, uses LF ends, keeps the old
    // keys in order and appends the new section.
    EXPECT_EQ(ReadBytes(path),
              "[Hotkeys]\nCount=1\nHotkey0=3,65,1\n[General]\nLanguage=fr\n[Playback]\nVolume=50\n");
}

TEST_F(IniFileTest, ASymbolicLinkKeepsPointingAtTheRealFile)
{
    const std::string real = Path("real.ini");
    const std::string link = Path("Corvane.ini");
    WriteBytes(real, "[Playback]\nVolume=10\n");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // The write goes through the link: the target gets the new value.
    ASSERT_TRUE(IniWriteString(link, "Playback", "Volume", "20"));
    // The link itself stays a link and is not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[Playback]\nVolume=20\n");
}

}  // namespace

// What a write cut short by a kill leaves beside the file goes at the next
// start; a write still under way elsewhere, and other files, stay.
TEST_F(IniFileTest, StaleTemporaryFilesOfAnInterruptedWriteAreRemoved)
{
    const std::string path = Path("Corvane.ini");
    WriteBytes(path, "[Playback]\nVolume=50\n");
    // The names probe the match rule. old and fresh are the file's name plus ".tmp-" and six
    // characters, other has a different base name, and longer has one character too many in the
    // suffix.
    const std::string old = Path("Corvane.ini.tmp-a1B2c3"), fresh = Path("Corvane.ini.tmp-zzzzzz"),
                      other = Path("Corvane.db.tmp-a1B2c3"), longer = Path("Corvane.ini.tmp-a1B2c3x");
    for (const std::string& f : {old, fresh, other, longer})
        WriteBytes(f, "partial");
    // utimes takes access then modification time. Both are set an hour back on every file except
    // fresh.
    const struct timeval hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const std::string& f : {old, other, longer})
        ASSERT_EQ(utimes(f.c_str(), hourAgo), 0);

    // Only old both matches and is aged, so it is the only file removed, and the settings file
    // keeps its bytes.
    RemoveStaleTempFiles(path);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(longer));
    EXPECT_EQ(ReadBytes(path), "[Playback]\nVolume=50\n");
}
