// The French wording of the tables: written for every key, typeset in
// French, with the shortcuts and mnemonics menus and dialogs rely on.
#include "i18n/Translations.h"
#include "resources/MenuTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The no-break space U+00A0, two bytes in UTF-8, which TypographyFault requires before ':', '?',
// '!' and a literal '%'.
const std::string kNbsp = "\u00A0";

// Every key in the order of its first row.
std::vector<std::string> TableKeys()
{
    std::vector<std::string> keys;
    std::set<std::string> seen;
    // Each row of the included table calls add; the set keeps a key that later rows repeat at its
    // first position only.
    const auto add = [&](const char* key, const char*, const char*) {
        if (seen.insert(key).second)
            keys.push_back(key);
    };
    // These names are declared so the included rows compile if they use them; add ignores the
    // texts anyway.
    [[maybe_unused]] constexpr const char* AS_KEY = nullptr;
    [[maybe_unused]] constexpr const char* AS_ENGLISH = nullptr;
#define CORVANE_TRANSLATION(key, english, french) add(key, english, french);
#include "i18n/TranslationData.inc"
#undef CORVANE_TRANSLATION
    return keys;
}

struct Texts {
    std::string key, english, french;
};

// The texts the program gets, the later rows having replaced earlier ones.
std::vector<Texts> AllTexts()
{
    // The language is switched for each key and left as English at the end, so later tests start
    // in English.
    BuildTranslationTables();
    std::vector<Texts> texts;
    for (const std::string& key : TableKeys()) {
        SetLanguage("en");
        const std::string english = Translate(key);
        SetLanguage("fr");
        texts.push_back({key, english, Translate(key)});
    }
    SetLanguage("en");
    return texts;
}

// Reads one text in French and sets the language back to English before returning.
std::string French(const char* key)
{
    SetLanguage("fr");
    std::string text = Translate(key);
    SetLanguage("en");
    return text;
}

// Names, brands, units and words that French writes as English does.
const std::set<std::string> kSameInBothLanguages = {
    "BTN_OK", "OK", "...", "code ", "mono", "Mono", "Vol", "REC", "Options", "Radio", "Podcasts", "YouTube",
    "MIDI", "SoundTouch", "Speedy", "Signalsmith", "&YouTube...\tCtrl+Y", "&Radio...\tCtrl+R", "1 minute",
    "5 minutes", "10 minutes", "20 minutes", "30 minutes", "45 minutes", "60 minutes", "1 &minute", "5 m&inutes",
};

TEST(FrenchTexts, EveryKeyHasItsOwnFrenchTextSaveTheNamedOnes)
{
    const std::vector<Texts> texts = AllTexts();
    std::set<std::string> keys;
    for (const Texts& t : texts) {
        SCOPED_TRACE(t.key);
        keys.insert(t.key);
        EXPECT_FALSE(t.french.empty());
        // Listed keys must read the same in both languages, and every other key must differ, which
        // catches rows left untranslated.
        if (kSameInBothLanguages.count(t.key))
            EXPECT_EQ(t.french, t.english);
        else
            EXPECT_NE(t.french, t.english);
    }
    // A listed key that has left the table fails here, so the list cannot keep stale entries.
    for (const std::string& same : kSameInBothLanguages)
        EXPECT_TRUE(keys.count(same)) << same << " is no longer a key";
}

// The printf conversions of a text, "%%" excluded, in order.
std::vector<std::string> Conversions(const std::string& text)
{
    // There is one match per '%' spec, with optional flags, width, precision and length; the
    // pattern also matches "%%", so "%d%%" yields "%d" and "%%".
    static const std::regex conversion(R"(%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|z)?[diouxXfFeEgGcsp%])");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it)
        found.push_back(it->str());
    return found;
}

// What is wrong with the French typography of one text, or "".
std::string TypographyFault(const std::string& english, const std::string& french)
{
    // A text counts as a format when its English has a conversion; in a format, only "%%" is a
    // literal percent sign.
    const bool format = !Conversions(english).empty();
    // True when the two bytes just ahead of at are the no-break space; false near the start, where
    // they cannot fit.
    const auto before = [&](size_t at) { return at >= kNbsp.size() && french.compare(at - kNbsp.size(), kNbsp.size(), kNbsp) == 0; };
    for (size_t i = 0; i < french.size(); ++i) {
        const char c = french[i];
        // A plain space before ':', '?' or '!' is always a fault.
        if ((c == ':' || c == '?' || c == '!') && i > 0 && french[i - 1] == ' ')
            return std::string("a plain space before '") + c + "'";
        // A colon inside a word, as in "mm:ss" or "host:8000", needs no space; a colon that ends
        // the text or is followed by a space or a line break does.
        const bool endsWord = i + 1 == french.size() || french[i + 1] == ' ' || french[i + 1] == '\n';
        if (((c == ':' && endsWord) || c == '?' || c == '!') && !before(i))
            return std::string("no no-break space before '") + c + "'";
        if (c == '%') {
            // Outside formats every '%' is literal; in a format only the first of "%%" is, so
            // "%d%%" needs the space before "%%" but a lone "%d" does not.
            const bool literal = !format || (i + 1 < french.size() && french[i + 1] == '%');
            if (literal && !before(i))
                return "no no-break space before a percent sign";
            if (format && literal)
                ++i;  // the second '%' of "%%"
        }
    }
    // Word-bounded, so "kbit/s" and "Mo" pass while "MB" or "kbps" fail.
    static const std::regex englishUnits(R"(\b(MB|KB|GB|kbps)\b)");
    if (std::regex_search(french, englishUnits))
        return "an English unit";
    return "";
}

TEST(FrenchTexts, KeepTheConversionsSpacesLineBreaksAndEllipses)
{
    for (const Texts& t : AllTexts()) {
        SCOPED_TRACE(t.key);
        EXPECT_EQ(Conversions(t.french), Conversions(t.english));
        // The number of line breaks must match.
        EXPECT_EQ(std::count(t.french.begin(), t.french.end(), '\n'), std::count(t.english.begin(), t.english.end(), '\n'));
        // Texts that are joined to others keep their edges.
        EXPECT_EQ(t.french.front() == ' ', t.english.front() == ' ');
        EXPECT_EQ(t.french.back() == ' ', t.english.back() == ' ');
        // The label is the text before the tab, or the whole text when there is none, since find
        // then gives npos.
        const std::string label = t.english.substr(0, t.english.find('\t'));
        const std::string frenchLabel = t.french.substr(0, t.french.find('\t'));
        const auto endsWithDots = [](const std::string& s) { return s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0; };
        // A label that ends in "..." must keep it in French, and one without it must not gain it.
        EXPECT_EQ(endsWithDots(frenchLabel), endsWithDots(label));
    }
}

TEST(FrenchTexts, FollowFrenchTypography)
{
    for (const Texts& t : AllTexts())
        EXPECT_EQ(TypographyFault(t.english, t.french), "") << t.key << " -> " << t.french;
}

TEST(FrenchTexts, TheTypographyCheckFindsEachFault)
{
    struct Case {
        const char* english;
        std::string french;
        bool faulty;
    };
    // Each row pairs a French text with whether the check must find a fault: the plain space, the
    // missing space, the English unit and the bare percent sign are each caught, while colons
    // inside times and addresses are not.
    const Case cases[] = {
        {"Duration: %d seconds", "Durée" + kNbsp + ": %d secondes", false},
        {"Duration: %d seconds", "Durée : %d secondes", true},
        {"Duration: %d seconds", "Durée: %d secondes", true},
        {"Clear all?", "Tout effacer" + kNbsp + "?", false},
        {"Clear all?", "Tout effacer ?", true},
        {"Available!", "Disponible!", true},
        {"Volume %d%%", "Volume %d" + kNbsp + "%%", false},
        {"Volume %d%%", "Volume %d%%", true},
        {"&Allow volume above 100%", "Au-delà de 100" + kNbsp + "%", false},
        {"&Allow volume above 100%", "Au-delà de 100%", true},
        {"%d kbps, %d Hz, %s", "%d kbit/s, %d Hz, %s", false},
        {"%d kbps, %d Hz, %s", "%d kbps, %d Hz, %s", true},
        {"Size (MB):", "Taille (MB)" + kNbsp + ":", true},
        {"(mm:ss or hh:mm:ss)", "(mm:ss ou hh:mm:ss)", false},
        {"(e.g., http://host:8000/a.mp3)", "(par ex. http://host:8000/a.mp3)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypographyFault(c.english, c.french).empty(), !c.faulty) << c.french;
}

// A menu item's shortcut after the tab, with French key names.
std::string FrenchShortcut(const std::string& english)
{
    // Only these words are renamed; Ctrl and letters stay as they are written, as in "Ctrl+O".
    static const std::map<std::string, std::string> kNames = {
        {"Space", "Espace"}, {"Left", "Gauche"}, {"Right", "Droite"}, {"Up", "Haut"},
        {"Down", "Bas"},     {"Home", "Début"},  {"End", "Fin"},      {"Shift", "Maj"},
    };
    std::string out;
    size_t start = 0;
    // An empty shortcut still runs once and gives "".
    while (start <= english.size()) {
        const size_t plus = english.find('+', start + 1);  // "Ctrl++" would keep its second plus
        // Trace for "Ctrl++": the search from 1 finds the '+' at 4, giving "Ctrl"; the next search
        // starts past the second '+' and finds none, so the last part is "+" and the result is
        // "Ctrl++".
        const std::string part = english.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const auto named = kNames.find(part);
        out += named == kNames.end() ? part : named->second;
        if (plus == std::string::npos)
            break;
        out += '+';
        start = plus + 1;
    }
    return out;
}

TEST(FrenchTexts, MenuShortcutsNameTheSameKeysInFrench)
{
    for (const Texts& t : AllTexts()) {
        const size_t tab = t.english.find('\t');
        SCOPED_TRACE(t.key);
        // This check is fatal, so the first row with a tab in only one language ends the test
        // before the shortcut comparison.
        ASSERT_EQ(t.french.find('\t') == std::string::npos, tab == std::string::npos);
        if (tab == std::string::npos)
            continue;
        EXPECT_EQ(std::count(t.french.begin(), t.french.end(), '\t'), 1);
        // The French shortcut is the English one with its key names swapped, e.g. "Space" becomes
        // "Espace" in "Lecture/Pause\tEspace".
        EXPECT_EQ(t.french.substr(t.french.find('\t') + 1), FrenchShortcut(t.english.substr(tab + 1)));
    }
}

// The mnemonic letter of a label ('&' before it, "&&" being a plain '&'),
// lower-cased; 0 for none. A second mnemonic counts as an error.
int Mnemonic(const std::string& label, int* count = nullptr)
{
    int found = 0, marks = 0;
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        // marks counts each single '&', while only the first one sets the letter.
        ++marks;
        const unsigned char next = label[i + 1];
        if (!found)
            found = next < 0x80 ? std::tolower(next) : next;
    }
    if (count)
        *count = marks;
    return found;
}

TEST(FrenchTexts, KeepOneMnemonicWhereTheEnglishHasOne)
{
    for (const Texts& t : AllTexts()) {
        int englishMarks = 0, frenchMarks = 0;
        const int letter = Mnemonic(t.french, &frenchMarks);
        Mnemonic(t.english, &englishMarks);
        SCOPED_TRACE(t.key + " -> " + t.french);
        // The French label must carry as many marks as the English one.
        EXPECT_EQ(frenchMarks, englishMarks);
        // Alt with an accented letter is no key on many layouts.
        if (frenchMarks) {
            EXPECT_LT(letter, 0x80);
        }
    }
}

// Labels that share a mnemonic in French, as "x: label | label".
std::vector<std::string> SharedMnemonics(const std::vector<std::string>& englishLabels)
{
    // byLetter is ordered, so the lines come out by letter.
    std::map<int, std::vector<std::string>> byLetter;
    for (const std::string& label : englishLabels) {
        // Each label is given in English and read in French; labels with no mnemonic are left out.
        const std::string french = French(label.c_str());
        if (const int letter = Mnemonic(french))
            byLetter[letter].push_back(french);
    }
    std::vector<std::string> shared;
    for (const auto& [letter, labels] : byLetter) {
        if (labels.size() > 1) {
            // For example, "&Remove" and "Seek &Backward\tLeft" give "r: &Retirer |
            // &Reculer\tGauche |".
            std::string line = std::string(1, static_cast<char>(letter)) + ":";
            for (const std::string& l : labels)
                line += " " + l + " |";
            shared.push_back(line);
        }
    }
    return shared;
}

TEST(FrenchTexts, NoTwoItemsOfAMenuShareAMnemonic)
{
    BuildTranslationTables();
    // menus[0] collects the menu bar titles; every menu and submenu gets its own list after it.
    std::vector<std::vector<std::string>> menus(1);  // the menu bar's own titles first
    for (const MenuDef& menu : MainMenuBar()) {
        menus[0].push_back(menu.title);
        // open is a stack of list indices, the top being the menu whose items are being read.
        std::vector<size_t> open = {menus.size()};
        menus.emplace_back();
        for (const MenuItemDef& item : menu.items) {
            switch (item.kind) {
            case MenuItemKind::SubMenuBegin:
                // A submenu's title belongs to its parent's list, and its items go to a new list
                // pushed on top.
                menus[open.back()].push_back(item.text);
                open.push_back(menus.size());
                menus.emplace_back();
                break;
            case MenuItemKind::SubMenuEnd: open.pop_back(); break;
            case MenuItemKind::Separator: break;
            default: menus[open.back()].push_back(item.text);
            }
        }
    }
    // Pop-up menus built in code: the tray icon's and the preset key's.
    menus.push_back({"&Restore", "&Play/Pause", "&Stop", "P&revious", "&Next", "E&xit"});
    menus.push_back({"&Delete preset", "&Save current as new preset..."});
    for (const auto& labels : menus)
        EXPECT_EQ(SharedMnemonics(labels), std::vector<std::string>()) << labels.front();
}

TEST(FrenchTexts, NoTwoControlsOfADialogShareAMnemonic)
{
    BuildTranslationTables();
    // The Options pages are checked on the real dialog (FrenchOptionsTest);
    // these are the other dialogs, tab by tab, with the labels they show.
    const std::map<std::string, std::vector<std::string>> dialogs = {
        {"Assign Global Hotkey", {"&Action:", "&Hotkey:", "OK", "Cancel"}},
        {"Open URL", {"Enter stream &URL (http/https):"}},
        {"Jump to Time", {"Enter &time (mm:ss or hh:mm:ss):"}},
        {"Save Effect Preset", {"Preset &name:", "OK", "Cancel"}},
        {"Bookmarks", {"&Show:", "Close"}},
        {"Song History", {"&Copy", "C&lear", "Close"}},
        {"Playlist Manager", {"&Save..."}},
        {"Internet Radio", {"&Add...", "&Import...", "&Export...", "&Source:", "&Search", "Co&untry:", "S&tations:",
                            "Add to &Favorites", "Close"}},
        {"Add Radio Station", {"Station &name:", "Stream &URL:", "OK", "Cancel"}},
        {"YouTube", {"&Search or paste URL:", "&Results:", "&Load More", "&Download", "Close"}},
        {"Scheduler", {"&Add...", "&Edit...", "Close"}},
        {"Add Scheduled Event", {"&Name:", "&File:", "Ra&dio:", "&Date:", "&Time:", "&Repeat:", "D&uration:",
                                 "S&top:", "&Enabled", "OK", "Cancel"}},
        {"Podcasts: Subscriptions", {"&Subscriptions:", "&Episodes:", "&Download", "Download &All",
                                     "&Export OPML...", "&Refresh", "Download &Progress", "Close"}},
        {"Podcasts: Search", {"&Search iTunes:", "&Search", "&Results:", "S&ubscribe", "&Import OPML...", "&Add URL...", "Close"}},
        {"Add Podcast", {"Feed &URL:", "&Username:", "&Password:", "OK", "Cancel"}},
    };
    // The labels of each dialog are checked as one group, named in any failure.
    for (const auto& [dialog, labels] : dialogs)
        EXPECT_EQ(SharedMnemonics(labels), std::vector<std::string>()) << dialog;
}

TEST(FrenchTexts, SharedMnemonicsAreFoundWhateverTheCase)
{
    BuildTranslationTables();
    // "&Remove" is "&Retirer" and "Seek &Backward" is "&Reculer": one R.
    EXPECT_EQ(SharedMnemonics({"&Remove", "Seek &Backward\tLeft", "&Edit..."}).size(), 1u);
    EXPECT_EQ(SharedMnemonics({"&Remove", "&Edit...", "OK"}).size(), 0u);
    // "&&" is a literal ampersand, so the mark that counts is the one before 'q'.
    EXPECT_EQ(Mnemonic("Save && &quit"), 'q');
    // With only "&&" there is no mark, and the letter is 0.
    EXPECT_EQ(Mnemonic("Fish && chips"), 0);
}

TEST(FrenchTexts, TellingRows)
{
    BuildTranslationTables();
    struct Row {
        const char* key;
        const char* english;  // null: the key itself
        std::string french;
    };
    const Row rows[] = {
        {"BTN_OK", "OK", "OK"},
        {"BTN_CANCEL", "Cancel", "Annuler"},
        {"BTN_CLOSE", "Close", "Fermer"},
        {"BTN_SAVE", "Save", "Enregistrer"},
        {"BTN_DELETE", "Delete", "Supprimer"},
        {"BTN_ADD", "Add", "Ajouter"},
        {"BTN_EDIT", "Edit", "Modifier"},
        {"BTN_REMOVE", "Remove", "Retirer"},
        {"BTN_YES", "Yes", "Oui"},
        {"BTN_NO", "No", "Non"},
        {"BTN_BROWSE", "Browse...", "Parcourir..."},
        {"LANG_ENGLISH", "English", "Anglais"},
        {"LANG_FRENCH", "French", "Français"},
        {"(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
         "(Available: {year}, {month}, {day}, {hour}, {minute}, {second})",
         "(Disponibles" + kNbsp + ": {année}, {mois}, {jour}, {heure}, {minute}, {seconde})"},
        {"libmpv (for video / fallback): ", nullptr, "libmpv (vidéo / repli)" + kNbsp + ": "},
        {"Play/Pause\tSpace", nullptr, "Lecture/Pause\tEspace"},
        {"Seek &Backward\tLeft", nullptr, "&Reculer\tGauche"},
        {"Volume &Up\tUp", nullptr, "&Augmenter le volume\tHaut"},
        {"Imported %d stations", nullptr, "%d stations importées"},
        {"Downloading: %.1f MB / %.1f MB (%d%%)", nullptr,
         "Téléchargement" + kNbsp + ": %.1f Mo / %.1f Mo (%d" + kNbsp + "%%)"},
        {"Duration: %d hours, %d minutes, %d seconds", nullptr,
         "Durée" + kNbsp + ": %d heures, %d minutes, %d secondes"},
        {"Not available for live streams", nullptr, "Indisponible pour les flux en direct"},
        {"Language change will fully apply after restart.", nullptr,
         "Le changement de langue sera pleinement appliqué après redémarrage."},
        {"Speech", nullptr, "Voix"},
        {"&Remember playback state on exit", nullptr, "Mémo&riser l'état de lecture à la fermeture"},
        {"Song History", nullptr, "Historique des morceaux"},
        // The later additions that decide a text.
        {"Playing", nullptr, "Lecture"},
        {"not available", nullptr, "non disponible"},
        {"&Open...\tCtrl+O", nullptr, "&Ouvrir...\tCtrl+O"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        SetLanguage("en");
        // A null English means that the English text is the key itself.
        EXPECT_EQ(std::string(Translate(r.key)), r.english ? r.english : r.key);
        SetLanguage("fr");
        EXPECT_EQ(std::string(Translate(r.key)), r.french);
    }
    SetLanguage("en");
}

// The hint keys that carry an address keep it in French.
TEST(FrenchTexts, HintsKeepTheirAddresses)
{
    // An address is a URL up to a space or ')', or a lower-case name of at least three
    // dot-separated parts.
    static const std::regex address(R"(https?://[^ )]+|[a-z0-9-]+(\.[a-z0-9-]+){2,})");
    int hints = 0;
    for (const Texts& t : AllTexts()) {
        // Hints are the texts whose English holds "e.g." or "API key from".
        if (t.english.find("e.g.") == std::string::npos && t.english.find("API key from") == std::string::npos)
            continue;
        ++hints;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(t.english, found, address)) << t.key;
        // The address found in the English must appear unchanged in the French.
        EXPECT_NE(t.french.find(found.str()), std::string::npos) << t.french;
    }
    // The count is fixed, so adding a hint to the table or dropping one means updating it.
    EXPECT_EQ(hints, 3);
}

}  // namespace
