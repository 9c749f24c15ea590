/*
 * Parses decoded INI text into sections of raw lines plus lower-case lookup tables, answers reads
 * through those tables, and edits lines in place so that serializing writes back every line it did
 * not change. IniParse splits the text into lines, starts a new section at each header and indexes
 * each key line; IniSerialize writes each section's header except the first, then its raw lines.
 * Every edit must leave keyIndex and sectionIndex pointing at the first copy of each key and
 * section: IniSetString updates them itself, while the section-wide edits rebuild sectionIndex
 * after moving sections.
 */
#include "storage/IniDocument.h"

#include "storage/IniEncoding.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace {

// ASCII blanks only, so a non-breaking space or other Unicode space stays part of a name or value.
constexpr std::string_view kSpace = " \t\r\v\f";

std::string_view Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(kSpace);
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    // Only ASCII letters fold; bytes of multi-byte UTF-8 characters are left alone, so "Ä" and "ä"
    // are different names.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Matching outer quotes are not part of the value (Windows strips them too).
std::string_view Unquote(std::string_view v)
{
    // Both ends must hold the same quote and there must be two characters: 'x' gives x, while a
    // lone quote or mixed quotes stay as they are.
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A value that reading would alter (outer blanks, outer quotes) is written
// inside quotes so that it reads back exactly.
std::string QuoteIfNeeded(std::string_view value)
{
    // Example: the value 'x' including its quotes would read back as x, so it is written wrapped
    // in double quotes and unquoting removes only the added pair.
    const bool alters = Trim(value).size() != value.size() ||
                        (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front());
    if (!alters)
        return std::string(value);
    return "\"" + std::string(value) + "\"";
}

IniLine ParseLine(std::string_view raw)
{
    IniLine line;
    line.raw = std::string(raw);
    const std::string_view t = Trim(raw);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return line;
    // The first '=' splits key from value, so "a = b=c" gives key "a" and value "b=c"; a line such
    // as "=x" has no key and keeps only its raw text.
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return line;
    const std::string_view key = Trim(t.substr(0, eq));
    if (key.empty())
        return line;
    line.key = std::string(key);
    // Trimming comes before unquoting, so blanks inside the quotes survive.
    line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
    return line;
}

void IndexSection(IniSection& s, size_t lineIndex)
{
    const IniLine& l = s.lines[lineIndex];
    // emplace does not overwrite, so with "a=1" followed by "A=2" lookups return 1.
    if (!l.key.empty())
        s.keyIndex.emplace(Lower(l.key), lineIndex);  // keeps the first
}

void RebuildSectionIndex(IniDocument& doc)
{
    doc.sectionIndex.clear();
    // Starts at 1: section 0 holds the lines before any header and can never be found by name;
    // emplace keeps the first of two same-named sections.
    for (size_t i = 1; i < doc.sections.size(); ++i)
        doc.sectionIndex.emplace(Lower(doc.sections[i].name), i);
}

const IniSection* FindSection(const IniDocument& doc, std::string_view name)
{
    const auto it = doc.sectionIndex.find(Lower(name));
    return it == doc.sectionIndex.end() ? nullptr : &doc.sections[it->second];
}

bool ValidSectionName(std::string_view s)
{
    // Refuses names that would not parse back the same: parsing trims outer blanks, and a ']'
    // would end the header early.
    return !s.empty() && Trim(s).size() == s.size() && !HasLineBreakOrNul(s) &&
           s.find(']') == std::string_view::npos;
}

bool ValidKeyName(std::string_view k)
{
    // A key starting with ';' or '[' would read back as a comment or header, and a '=' would move
    // the split point.
    return !k.empty() && Trim(k).size() == k.size() && !HasLineBreakOrNul(k) &&
           k.find('=') == std::string_view::npos && k.front() != ';' && k.front() != '[';
}

}  // namespace

IniDocument IniParse(std::string_view bytes)
{
    const std::string text = DecodeIniText(bytes);
    IniDocument doc;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        std::string_view raw = rest.substr(0, end);
        // A final line without a break is taken as is; a break at the very end adds no empty line,
        // since the loop stops when nothing is left.
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // "\r\n", "\n" and a lone "\r" all end a line.
            const size_t skip = (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? 2 : 1;
            rest.remove_prefix(end + skip);
        }
        const std::string_view t = Trim(raw);
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string_view::npos) {
                IniSection s;
                // The name is the trimmed text up to the first ']'; anything after it survives
                // only in header, which is what serializing writes.
                s.name = std::string(Trim(t.substr(1, close - 1)));
                s.header = std::string(raw);
                doc.sections.push_back(std::move(s));
                continue;
            }
        }
        // sections always starts with the headerless section 0, so back() exists before the first
        // header; a '[' line without ']' lands here as a keyless line.
        IniSection& s = doc.sections.back();
        s.lines.push_back(ParseLine(raw));
        IndexSection(s, s.lines.size() - 1);
    }
    RebuildSectionIndex(doc);
    return doc;
}

std::string IniSerialize(const IniDocument& doc)
{
    std::string out;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        const IniSection& s = doc.sections[i];
        // Every line ends in "\n" whatever break it had when read.
        if (i > 0)
            out += s.header + "\n";
        for (const IniLine& l : s.lines)
            out += l.raw + "\n";
    }
    return out;
}

const std::string* IniFindValue(const IniDocument& doc, std::string_view section,
                                std::string_view key)
{
    const IniSection* s = FindSection(doc, section);
    if (!s)
        return nullptr;
    // The returned pointer addresses the value inside doc, so an edit of doc can invalidate it.
    const auto it = s->keyIndex.find(Lower(key));
    return it == s->keyIndex.end() ? nullptr : &s->lines[it->second].value;
}

std::string IniGetString(const IniDocument& doc, std::string_view section, std::string_view key,
                         const std::string& def, size_t bufferChars)
{
    const std::string* v = IniFindValue(doc, section, key);
    return TruncateToBuffer(v ? *v : def, bufferChars);
}

int IniGetInt(const IniDocument& doc, std::string_view section, std::string_view key, int def)
{
    const std::string* v = IniFindValue(doc, section, key);
    // An empty value counts as missing, but "abc" is present and gives 0.
    if (!v || v->empty())
        return def;
    return IniParseInt(*v);
}

bool IniSetString(IniDocument& doc, std::string_view section, std::string_view key,
                  std::string_view value)
{
    if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreakOrNul(value))
        return false;
    const std::string lowerSection = Lower(section);
    auto sit = doc.sectionIndex.find(lowerSection);
    if (sit == doc.sectionIndex.end()) {
        IniSection s;
        s.name = std::string(section);
        s.header = "[" + s.name + "]";
        doc.sections.push_back(std::move(s));
        // Indexed directly rather than rebuilt: the lookup just failed, so no earlier section
        // shares the name.
        sit = doc.sectionIndex.emplace(lowerSection, doc.sections.size() - 1).first;
    }
    IniSection& s = doc.sections[sit->second];
    IniLine line;
    line.key = std::string(key);
    line.value = std::string(value);
    // The raw line is rebuilt from key and value, so the spacing or trailing text of a replaced
    // line is lost.
    line.raw = line.key + "=" + QuoteIfNeeded(value);

    const std::string lowerKey = Lower(key);
    if (const auto kit = s.keyIndex.find(lowerKey); kit != s.keyIndex.end()) {
        // Only the first copy of a duplicated key is replaced; later copies stay in the file but
        // are never read.
        s.lines[kit->second] = std::move(line);
        return true;
    }
    // Append after the section's last key line, before any trailing blank
    // lines or comments; no key line sits after that point, so no indexed
    // line moves.
    size_t pos = 0;
    for (size_t i = s.lines.size(); i > 0; --i) {
        if (!s.lines[i - 1].key.empty()) {
            pos = i;
            break;
        }
    }
    // Example: lines ";note", "", ";other" give pos 1, so the key goes under the first comment
    // block and before the blank line.
    if (pos == 0) {
        // No key yet: keep leading comments above the new key.
        while (pos < s.lines.size() && !Trim(s.lines[pos].raw).empty())
            ++pos;
    }
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
    s.keyIndex.emplace(lowerKey, pos);
    return true;
}

void IniClearSection(IniDocument& doc, std::string_view section)
{
    const std::string lower = Lower(section);
    bool seen = false;
    std::vector<IniSection> kept;
    kept.reserve(doc.sections.size());
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        IniSection& s = doc.sections[i];
        // Section 0 never matches, even when the name given is empty.
        if (i > 0 && Lower(s.name) == lower) {
            if (seen)
                continue;  // a later copy of the section goes altogether
            seen = true;
            s.lines.clear();
            s.keyIndex.clear();
        }
        kept.push_back(std::move(s));
    }
    // Dropped copies shift later sections down, which is why the index is rebuilt.
    doc.sections = std::move(kept);
    RebuildSectionIndex(doc);
}

void IniReplaceSection(IniDocument& doc, IniSection section)
{
    IniClearSection(doc, section.name);
    const auto it = doc.sectionIndex.find(Lower(section.name));
    if (it == doc.sectionIndex.end()) {
        doc.sections.push_back(std::move(section));
    } else {
        IniSection& old = doc.sections[it->second];
        // The found section keeps its own name and header; keyIndex is moved over as given, so it
        // must already match these lines with lower-case keys. An appended section is written with
        // its own header field.
        old.lines = std::move(section.lines);
        old.keyIndex = std::move(section.keyIndex);
    }
    RebuildSectionIndex(doc);
}

std::vector<std::pair<std::string, std::string>> IniSectionEntries(const IniDocument& doc,
                                                                   std::string_view section)
{
    std::vector<std::pair<std::string, std::string>> out;
    const IniSection* s = FindSection(doc, section);
    if (!s)
        return out;
    for (size_t i = 0; i < s->lines.size(); ++i) {
        const IniLine& l = s->lines[i];
        if (l.key.empty())
            continue;
        const auto it = s->keyIndex.find(Lower(l.key));
        // Keeps a line only when it is the one indexed for its key: "a=1" then "A=2" yields just
        // ("a", "1").
        if (it != s->keyIndex.end() && it->second == i)
            out.emplace_back(l.key, l.value);
    }
    return out;
}

int IniParseInt(std::string_view text)
{
    // Leading blanks are skipped, but none may follow the sign: "- 5" gives 0.
    size_t i = text.find_first_not_of(kSpace);
    if (i == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 stops long digit runs overflowing and leaves the magnitude of
        // INT_MIN: "-99999999999" gives INT_MIN, "99999999999" gives INT_MAX.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;  // saturate, keep reading digits
    }
    if (negative)
        return static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

double IniParseDouble(std::string_view text)
{
    size_t i = text.find_first_not_of(kSpace);
    if (i == std::string_view::npos)
        return 0.0;
    text.remove_prefix(i);
    bool negative = false;
    // The sign is removed before from_chars, which does not accept '+', and applied at the end.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits, a full stop and an exponent: no "inf", "nan" or hex.
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.'))
        return 0.0;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                           std::chars_format::fixed | std::chars_format::scientific);
    // "1e999" makes from_chars report out of range, giving 0; trailing text is ignored, so "2.5kg"
    // gives 2.5.
    if (ec != std::errc() || !std::isfinite(v))
        return 0.0;
    (void)ptr;
    return negative ? -v : v;
}

std::string IniFormatDouble(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    // 1e308 has 309 integer digits, so with 100 decimals it needs 410 characters, does not fit and
    // yields "0".
    char buf[400];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf, ptr);
}
