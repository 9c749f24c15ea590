// Edits of mimeapps.list text: our id goes to the head of a type's list and
// leaves it again, and nothing else in the text moves.
#include "desktop/MimeAppsList.h"

#include <gtest/gtest.h>

namespace {

// The desktop id every edit adds or removes.
constexpr const char* kUs = "corvane.desktop";

// One edit case: the text before, the type edited, and the expected text after
// WithDefaultApplication. restored is false where release cannot give back the original: an added
// group header stays, and an id moved to the head loses its old place.
struct EditCase {
    const char* name;
    const char* before;
    const char* type;
    const char* registered;  // after WithDefaultApplication
    bool restored = true;    // releasing gives `before` back byte for byte
};

// Cases cover an empty file, a missing group, no final line end, and insertion after the group's
// last entry. They also cover keeping the previous default, kept spacing and CRLF, moving the id
// to the head, other groups, duplicate keys and keys that merely share a prefix.
const EditCase kRegisterCases[] = {
    {"empty file gets the group", "", "audio/mpeg", "[Default Applications]\naudio/mpeg=corvane.desktop;\n", false},
    {"file without the group keeps its text first",
     "[Added Associations]\nimage/png=gimp.desktop;\n", "audio/mpeg",
     "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\naudio/mpeg=corvane.desktop;\n", false},
    {"no final line end", "[Default Applications]\nimage/png=gimp.desktop;", "audio/mpeg",
     "[Default Applications]\nimage/png=gimp.desktop;\naudio/mpeg=corvane.desktop;\n", false},
    {"new type goes after the group's last entry, before the next group's comment",
     "[Default Applications]\nimage/png=gimp.desktop;\n\n# mine\n[Added Associations]\n", "audio/mpeg",
     "[Default Applications]\nimage/png=gimp.desktop;\naudio/mpeg=corvane.desktop;\n\n# mine\n[Added Associations]\n"},
    {"other program's default stays behind ours", "[Default Applications]\naudio/mpeg=vlc.desktop;\n", "audio/mpeg",
     "[Default Applications]\naudio/mpeg=corvane.desktop;vlc.desktop;\n"},
    {"spacing and CRLF of the line are kept", "[Default Applications]\r\naudio/mpeg = vlc.desktop\r\n", "audio/mpeg",
     "[Default Applications]\r\naudio/mpeg = corvane.desktop;vlc.desktop\r\n"},
    {"ours further down the list moves to the head once",
     "[Default Applications]\naudio/mpeg=vlc.desktop;corvane.desktop;mpv.desktop;\n", "audio/mpeg",
     "[Default Applications]\naudio/mpeg=corvane.desktop;vlc.desktop;mpv.desktop;\n", false},
    {"the same type in another group is not a default",
     "[Added Associations]\naudio/mpeg=vlc.desktop;\n[Default Applications]\n", "audio/mpeg",
     "[Added Associations]\naudio/mpeg=vlc.desktop;\n[Default Applications]\naudio/mpeg=corvane.desktop;\n"},
    {"a type listed twice counts by its last line",
     "[Default Applications]\naudio/mpeg=a.desktop;\naudio/mpeg=b.desktop;\n", "audio/mpeg",
     "[Default Applications]\naudio/mpeg=a.desktop;\naudio/mpeg=corvane.desktop;b.desktop;\n"},
    {"a key that only starts like the type is another type",
     "[Default Applications]\naudio/mpegurl=x.desktop;\n", "audio/mpeg",
     "[Default Applications]\naudio/mpegurl=x.desktop;\naudio/mpeg=corvane.desktop;\n"},
};

TEST(MimeAppsList, RegisteringPutsUsFirstAndReleasingGivesTheTextBack)
{
    // Each case goes through a round trip: register, check the default is us, release, and check
    // the default is no longer us.
    for (const EditCase& c : kRegisterCases) {
        SCOPED_TRACE(c.name);
        const std::string registered = WithDefaultApplication(c.before, c.type, kUs);
        EXPECT_EQ(registered, c.registered);
        EXPECT_EQ(DefaultApplication(registered, c.type), kUs);
        const std::string released = WithoutDefaultApplication(registered, c.type, kUs);
        // Checked for every case, including those whose text cannot be restored exactly.
        EXPECT_NE(DefaultApplication(released, c.type), kUs);
        if (c.restored)
            EXPECT_EQ(released, c.before);
    }
}

TEST(MimeAppsList, ReleasingTouchesOnlyDefaultsThatAreOurs)
{
    // Release removes our id only where it heads the type's list inside the defaults group. A line
    // left with no ids is deleted; other lines and comments stay.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        // Another program became the default after us: left as it is.
        {"[Default Applications]\naudio/mpeg=vlc.desktop;corvane.desktop;\n",
         "[Default Applications]\naudio/mpeg=vlc.desktop;corvane.desktop;\n"},
        // Letter case matters in desktop ids.
        {"[Default Applications]\naudio/mpeg=Corvane.desktop;\n", "[Default Applications]\naudio/mpeg=Corvane.desktop;\n"},
        // Ours alone: the line goes, the group and its other lines stay.
        {"[Default Applications]\naudio/mpeg=corvane.desktop;\n# keep\nimage/png=gimp.desktop\n",
         "[Default Applications]\n# keep\nimage/png=gimp.desktop\n"},
        // Ours outside the defaults group is not a default.
        {"[Added Associations]\naudio/mpeg=corvane.desktop;\n", "[Added Associations]\naudio/mpeg=corvane.desktop;\n"},
        // A list of blanks and semicolons after ours counts as empty.
        {"[Default Applications]\naudio/mpeg=corvane.desktop; ;;\n", "[Default Applications]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(WithoutDefaultApplication(c.before, "audio/mpeg", kUs), c.after);
    }
}

TEST(MimeAppsList, DefaultIsTheFirstIdOfTheTypesLine)
{
    // The default is the first id that is not empty after '='. Blanks and empty entries are
    // skipped, spacing around the key is ignored, a line without '=' gives "", and keys outside
    // the defaults group are ignored.
    const char* text =
        "# comment=audio/mpeg\n"
        "[Default Applications]\n"
        "audio/mpeg= ;vlc.desktop;mpv.desktop\n"
        "  audio/flac  =  mpv.desktop\n"
        "video/mp4\n"
        "[Other]\n"
        "audio/ogg=x.desktop\n";
    EXPECT_EQ(DefaultApplication(text, "audio/mpeg"), "vlc.desktop");
    EXPECT_EQ(DefaultApplication(text, "audio/flac"), "mpv.desktop");
    EXPECT_EQ(DefaultApplication(text, "video/mp4"), "");
    EXPECT_EQ(DefaultApplication(text, "audio/ogg"), "");
    // Empty text has no default.
    EXPECT_EQ(DefaultApplication("", "audio/ogg"), "");
}

}  // namespace
