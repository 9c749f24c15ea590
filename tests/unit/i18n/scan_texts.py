#!/usr/bin/env python3
"""Fails, naming file, line and text, when a user-visible English literal in
src/ is not a key of src/i18n/TranslationData.inc.

A literal counts as user-visible when it reaches the lookup or a label:
  - an argument of Translate, TranslateUtf8, or of a function of the same
    file that hands one of its parameters on to them (the Text/Label/Say
    helpers, ShowStartError, OpenShippedDocument...), or of a method of a
    class that does so with a label (OptionsForm::Check...);
  - the label of a wx control or dialog made in code, which TranslateDialog
    looks up; and every text of the menu table.
An argument that is not a literal is followed one step: a ternary, a call of
a function whose returns are literals, an array of literals, a field of a
table of structs in the same file, a local variable set from one of those.

  scan_texts.py <source root>       scan <root>/src
  scan_texts.py --list <root>        the same, listing every text it checks
  scan_texts.py --self-test          the scanner's own cases
"""
import os
import re
import sys
import tempfile

TRANSLATING = ("Translate", "TranslateUtf8")
# wx classes whose label argument (by position) TranslateDialog translates.
LABELLED = {"wxStaticText": 2, "wxButton": 2, "wxCheckBox": 2, "wxRadioButton": 2,
            "wxStaticBox": 2, "wxDialog": 2}
LABEL_METHODS = {"SetLabelMarkup": 0}
MENU_TABLE = os.path.join("resources", "MenuTable.cpp")


# -- C++ text -----------------------------------------------------------------

def c_unescape(body):
    simple = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r", "0": "\0"}
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            n = body[i + 1]
            if n in ("u", "U"):
                size = 4 if n == "u" else 8
                out.append(chr(int(body[i + 2:i + 2 + size], 16)))
                i += 2 + size
                continue
            if n == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(simple[n])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def blank_comments(text):
    """Comments become spaces (newlines kept); literals are left alone."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


STRING = re.compile(r'(?<![\w\'])(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')


def literals(expr):
    """The string literals of an expression, adjacent ones joined."""
    found, last_end, parts = [], None, []
    for m in STRING.finditer(expr):
        if last_end is not None and expr[last_end:m.start()].strip() == "":
            parts.append(m.group(1))
        else:
            if parts:
                found.append(c_unescape("".join(parts)))
            parts = [m.group(1)]
        last_end = m.end()
    if parts:
        found.append(c_unescape("".join(parts)))
    return found


def is_literal(expr):
    expr = expr.strip()
    return bool(expr) and STRING.sub("", expr).strip() == "" and expr.startswith(("\"", "u8\"", "L\"", "u\"", "U\""))


def past_quoted(text, j):
    """Index just past the quoted literal that starts at j (escapes skipped)."""
    quote, k, n = text[j], j + 1, len(text)
    while k < n and text[k] != quote:
        k += 2 if text[k] == "\\" else 1
    return k + 1


def matching(text, i, open_ch, close_ch):
    """Index of the bracket closing the one at i."""
    depth, j, n = 0, i, len(text)
    while j < n:
        c = text[j]
        if c == '"' or c == "'":
            j = past_quoted(text, j)
            continue
        if c == open_ch:
            depth += 1
        elif c == close_ch:
            depth -= 1
            if depth == 0:
                return j
        j += 1
    return n


def split_top(text, sep=","):
    parts, depth, start, j, n = [], 0, 0, 0, len(text)
    while j < n:
        c = text[j]
        if c == '"' or c == "'":
            j = past_quoted(text, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[start:j])
            start = j + 1
        j += 1
    parts.append(text[start:])
    return parts


def strip_parens(expr):
    expr = expr.strip()
    while expr.startswith("(") and matching(expr, 0, "(", ")") == len(expr) - 1:
        expr = expr[1:-1].strip()
    return expr


def top_ternary(expr):
    """(condition, yes, no) of a top-level ?:, else None."""
    depth, q, j, n = 0, -1, 0, len(expr)
    while j < n:
        c = expr[j]
        if c == '"' or c == "'":
            j = past_quoted(expr, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?" and q < 0:
            q = j
        elif depth == 0 and c == ":" and q >= 0 and expr[j - 1] != ":" and expr[j + 1:j + 2] != ":":
            return expr[:q], expr[q + 1:j], expr[j + 1:]
        j += 1
    return None


# -- one source file ------------------------------------------------------------

class Function:
    def __init__(self, src, name, qualified, params, body, body_start):
        self.src, self.name, self.qualified, self.params = src, name, qualified, params
        self.body, self.body_start = body, body_start


class Source:
    def __init__(self, path, rel, text):
        self.path, self.rel = path, rel
        self.text = blank_comments(text)
        self.functions = self._functions()

    def line(self, offset):
        return self.text.count("\n", 0, offset) + 1

    def _functions(self):
        found = []
        head = re.compile(r"([A-Za-z_][\w:]*)\s*\(")
        keywords = {"if", "for", "while", "switch", "return", "catch", "sizeof", "decltype"}
        for m in head.finditer(self.text):
            qualified = m.group(1)
            name = qualified.split("::")[-1]
            if name in keywords:
                continue
            close = matching(self.text, m.end() - 1, "(", ")")
            after = self.text[close + 1:close + 200]
            tail = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?::[^{;]*)?\{", after)
            if not tail:
                continue
            before = self.text[max(0, m.start() - 80):m.start()]
            if re.search(r"(?:=|return|new|\(|,|\.|->)\s*$", before):
                continue  # a call or a construction, not a definition
            params = []
            for p in split_top(self.text[m.end():close]):
                pm = re.search(r"(\w+)\s*(?:=[^,]*)?$", p.strip())
                params.append(pm.group(1) if pm and p.strip() else "")
            open_brace = close + 1 + tail.end() - 1
            end = matching(self.text, open_brace, "{", "}")
            found.append(Function(self, name, qualified, params, self.text[open_brace + 1:end], open_brace + 1))
        return found

    def enclosing(self, offset):
        best = None
        for f in self.functions:
            if f.body_start <= offset <= f.body_start + len(f.body):
                if best is None or f.body_start > best.body_start:
                    best = f
        return best

    def calls(self, name, member=None):
        """(offset of the argument list, arguments) of each call of name.
        member: True for obj.name / obj->name only, False for plain calls."""
        pattern = re.compile(r"(\.|->|::)?\b" + re.escape(name) + r"\s*\(")
        for m in pattern.finditer(self.text):
            is_member = m.group(1) in (".", "->")
            if member is not None and is_member != member:
                continue
            before = self.text[max(0, m.start() - 40):m.start()]
            if m.group(1) is None and re.search(r"[\w>&*]\s+$", before) and \
                    not re.search(r"(?:return|new|case)\s+$", before):
                # a declaration or definition "Type name(", not a call
                if not re.search(r"=\s*$", before):
                    continue
            open_paren = m.end() - 1
            close = matching(self.text, open_paren, "(", ")")
            yield open_paren, split_top(self.text[open_paren + 1:close])


# -- the scan -------------------------------------------------------------------

class Scanner:
    def __init__(self, sources, keys):
        self.sources, self.keys = sources, keys
        self.problems = []
        self.checked = []
        self.seen = set()
        self.forwarders = {}  # (file rel or None for methods, name) -> set of parameter indexes

    def report(self, src, offset, text, why):
        if text:
            self.checked.append("%s:%d: %r (%s)" % (src.rel, src.line(offset), text, why))
        if text == "" or text in self.keys:
            return
        spot = (src.rel, src.line(offset), text)
        if spot not in self.seen:
            self.seen.add(spot)
            self.problems.append("%s:%d: %r (%s) is not a key of TranslationData.inc" % (
                src.rel, src.line(offset), text, why))

    def function_named(self, src, name):
        local = [f for f in src.functions if f.name == name]
        if local:
            return local
        return [f for s in self.sources for f in s.functions if f.name == name]

    def resolve(self, src, offset, expr, why, depth=0):
        """Checks every literal the expression can stand for."""
        if depth > 4:
            return
        expr = strip_parens(expr)
        if not expr:
            return
        if is_literal(expr):
            for text in literals(expr):
                self.report(src, offset, text, why)
            return
        ternary = top_ternary(expr)
        if ternary:
            self.resolve(src, offset, ternary[1], why, depth + 1)
            self.resolve(src, offset, ternary[2], why, depth + 1)
            return
        wrapped = re.fullmatch(r"(?:wxString::FromUTF8|wxString|std::string|wxString::FromAscii)\s*\((.*)\)", expr, re.S)
        if wrapped and len(split_top(wrapped.group(1))) == 1:
            self.resolve(src, offset, wrapped.group(1), why, depth + 1)
            return
        expr = re.sub(r"\.c_str\(\)$", "", expr)
        call = re.fullmatch(r"([A-Za-z_]\w*)\s*\((.*)\)", expr, re.S)
        if call and call.group(1) not in TRANSLATING:
            for f in self.function_named(src, call.group(1)):
                for r in re.finditer(r"\breturn\b([^;]*);", f.body):
                    self.resolve(f.src, f.body_start + r.start(), r.group(1), why, depth + 1)
            return
        indexed = re.fullmatch(r"([A-Za-z_]\w*)\s*\[[^\]]*\]", expr)
        if indexed:
            for init in self.array_initialisers(src, indexed.group(1)):
                for text in literals(init):
                    self.report(src, offset, text, why)
            return
        field = re.fullmatch(r"([A-Za-z_]\w*)(?:\s*\[[^\]]*\])?\s*(?:\.|->)\s*([A-Za-z_]\w*)", expr)
        if field:
            self.resolve_field(src, offset, field.group(1), field.group(2), why)
            return
        ident = re.fullmatch(r"[A-Za-z_]\w*", expr)
        if ident:
            f = src.enclosing(offset)
            if f is None:
                return
            if expr in f.params:
                return  # the callers' arguments are checked through the forwarder
            m = re.search(r"\b" + expr + r"\s*=\s*([^;]*);", f.body)
            if m:
                self.resolve(src, offset, m.group(1), why, depth + 1)

    def array_initialisers(self, src, name):
        m = re.search(r"\b" + re.escape(name) + r"\s*\[[^\]]*\]\s*=\s*\{", src.text)
        if not m:
            m = re.search(r"\b" + re.escape(name) + r"\s*\{\s*\{", src.text)
        if not m:
            return []
        open_brace = src.text.index("{", m.end() - 1 if src.text[m.end() - 1] == "{" else m.end())
        end = matching(src.text, open_brace, "{", "}")
        return [src.text[open_brace + 1:end]]

    def resolve_field(self, src, offset, holder, field, why):
        """A field of a struct: the literal at the field's place in each
        table row or braced value of that struct type. The struct is one of
        this file, of its header or of a header it includes."""
        included = set(re.findall(r'#include\s+"([^"]+)"', src.text))
        own_header = os.path.splitext(src.rel)[0] + ".h"
        for header in self.sources:
            if header.rel not in included and header.rel not in (src.rel, own_header):
                continue
            for sm in re.finditer(r"\bstruct\s+(\w+)\s*\{", header.text):
                end = matching(header.text, sm.end() - 1, "{", "}")
                members = []
                for decl in split_top(header.text[sm.end():end], ";"):
                    decl = re.sub(r"(=|\{).*", "", decl, flags=re.S)
                    name = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*$", decl)
                    if name and "(" not in decl:
                        members.append(name.group(1))
                if field in members:
                    self.check_rows(sm.group(1), members.index(field), why)

    def check_rows(self, struct, place, why):
        """The literal at place in every row of an array of struct and in
        every braced value struct{...}, in every file."""
        for other in self.sources:
            tables = re.finditer(r"\b" + struct + r"\s+\w+\s*\[[^\]]*\]\s*=\s*\{", other.text)
            for am in tables:
                open_brace = am.end() - 1
                table_end = matching(other.text, open_brace, "{", "}")
                inner = other.text[open_brace + 1:table_end]
                at = open_brace + 1
                for row in split_top(inner):
                    stripped = row.strip()
                    if stripped.startswith("{"):
                        self.check_cells(other, at + row.index("{"), stripped, place, why)
                    at += len(row) + 1
            for bm in re.finditer(r"(?<!struct )\b" + struct + r"\s*\{", other.text):
                open_brace = bm.end() - 1
                value = other.text[open_brace:matching(other.text, open_brace, "{", "}") + 1]
                self.check_cells(other, open_brace, value, place, why)

    def check_cells(self, src, offset, braced, place, why):
        cells = split_top(braced[1:matching(braced, 0, "{", "}")])
        if place < len(cells) and is_literal(cells[place]):
            for text in literals(cells[place]):
                self.report(src, offset, text, why)

    def find_forwarders(self):
        """Functions that pass a parameter on to the lookup or to a label."""
        changed = True
        while changed:
            changed = False
            for src in self.sources:
                for f in src.functions:
                    for index, param in enumerate(f.params):
                        if not param:
                            continue
                        uses = self.translating_arguments(src, f.body)
                        if any(re.fullmatch(r"(?:wxString::FromUTF8\s*\()?\s*" + param + r"\s*\)?", a.strip())
                               for a in uses):
                            key = (self.class_header(src, f) if "::" in f.qualified else src.rel, f.name)
                            if index not in self.forwarders.setdefault(key, set()):
                                self.forwarders[key].add(index)
                                changed = True

    def class_header(self, src, f):
        """("class", header) of a method: its callers include that header."""
        cls = f.qualified.split("::")[-2]
        for s in self.sources:
            if re.search(r"\b(?:class|struct)\s+" + cls + r"\b[^;]*\{", s.text):
                return ("class", s.rel)
        return ("class", src.rel)

    def applies(self, key, src):
        """Whether a forwarder's calls in src are calls of it."""
        rel, _ = key
        if isinstance(rel, tuple):
            header = rel[1]
            return src.rel == header or os.path.splitext(src.rel)[0] == os.path.splitext(header)[0] or \
                re.search(r'#include\s+"' + re.escape(header) + '"', src.text) is not None
        return rel == src.rel

    def translating_arguments(self, src, text):
        found = []
        for name in TRANSLATING:
            for m in re.finditer(r"(?<![\w.>])" + name + r"\s*\(", text):
                close = matching(text, m.end() - 1, "(", ")")
                found.append(text[m.end():close])
        for cls, place in LABELLED.items():
            for m in re.finditer(r"\b" + cls + r"\s*(?:\w+\s*)?\(", text):
                args = split_top(text[m.end():matching(text, m.end() - 1, "(", ")")])
                if place < len(args):
                    found.append(args[place])
        for key, places in self.forwarders.items():
            rel, name = key
            if not self.applies(key, src):
                continue
            prefix = r"(?:\.|->)" if isinstance(rel, tuple) else r"(?<![\w.>])"
            for m in re.finditer(prefix + name + r"\s*\(", text):
                args = split_top(text[m.end():matching(text, m.end() - 1, "(", ")")])
                found.extend(args[p] for p in places if p < len(args))
        return found

    def scan(self):
        self.find_forwarders()
        for src in self.sources:
            for name in TRANSLATING:
                for at, args in src.calls(name):
                    if args:
                        self.resolve(src, at, args[0], name)
            for cls, place in LABELLED.items():
                for m in re.finditer(r"\b" + cls + r"\s*(?:\w+\s*)?\(", src.text):
                    args = split_top(src.text[m.end():matching(src.text, m.end() - 1, "(", ")")])
                    if place < len(args):
                        self.resolve(src, m.end(), args[place], cls + " label")
            for method, place in LABEL_METHODS.items():
                for at, args in src.calls(method, member=True):
                    if place < len(args):
                        self.resolve(src, at, args[place], method)
            for (rel, name), places in self.forwarders.items():
                if not self.applies((rel, name), src):
                    continue
                for at, args in src.calls(name, member=isinstance(rel, tuple)):
                    for p in places:
                        if p < len(args):
                            self.resolve(src, at, args[p], name)
            if src.rel == MENU_TABLE:
                for f in src.functions:
                    if f.name == "MainMenuBar":
                        for m in STRING.finditer(f.body):
                            self.report(src, f.body_start + m.start(), c_unescape(m.group(1)), "menu table")
        return self.problems


def read_keys(table_path):
    text = open(table_path, encoding="utf-8").read()
    keys = set()
    for m in re.finditer(r'^CORVANE_TRANSLATION\(\s*"((?:[^"\\]|\\.)*)"', blank_comments(text), re.M):
        keys.add(c_unescape(m.group(1)))
    return keys


def load_sources(src_root):
    sources = []
    for folder, _, files in os.walk(src_root):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    sources.append(Source(path, os.path.relpath(path, src_root), f.read()))
    return sources


def scan_tree(src_root, table_path, listing=None):
    scanner = Scanner(load_sources(src_root), read_keys(table_path))
    problems = scanner.scan()
    if listing is not None:
        listing.extend(scanner.checked)
    return problems


# -- the scanner's own cases ------------------------------------------------------

SELF_TEST_CASES = [
    # (what, source text, texts that must be reported)
    ("a direct lookup", 'void f() { Say(Translate("Nope")); }', ["Nope"]),
    ("a key", 'void f() { Say(TranslateUtf8("Known")); }', []),
    ("a ternary", 'void f(bool m) { Announce(TranslateUtf8(m ? "Known" : "Gone")); }', ["Gone"]),
    ("joined literals", 'void f() { Translate("Kn" "own"); Translate("A" "B"); }', ["AB"]),
    ("a helper of the file",
     'wxString Text(const char* english) { return wxString::FromUTF8(Translate(english)); }\n'
     'void f() { g(Text("Helped")); }', ["Helped"]),
    ("an INI reader of the same name is no helper", 'void f(R& r) { r.Text("General", "Language"); }', []),
    ("a parameter handed on",
     'void Show(int a, const char* text, const char* caption) { Box(Translate(text), Translate(caption)); }\n'
     'void g() { Show(1, "Body", "Caption"); }', ["Body", "Caption"]),
    ("returns of a function",
     'const char* Reason(int c) { switch (c) { case 1: return "Known"; default: return "Odd."; } }\n'
     'void f() { TranslateUtf8(Reason(2)); }', ["Odd."]),
    ("an array of texts",
     'void f(int i) { static const char* const kTexts[] = {"Known", "Lost"}; Announce(TranslateUtf8(kTexts[i])); }',
     ["Lost"]),
    ("a field of a table",
     'struct Tab { const char* label; int n; };\nconstexpr Tab kTabs[] = {{"Known", 1}, {"Tabbed", 2}};\n'
     'void f() { for (const Tab& tab : kTabs) AddPage(Translate(tab.label)); }', ["Tabbed"]),
    ("a braced value of a struct",
     'struct Toggle { bool on; const char* announcement; };\n'
     'Toggle Flip(bool b) { return b ? Toggle{false, "Known"} : Toggle{true, "Flipped"}; }\n'
     'void f() { const Toggle toggle = Flip(true); Announce(TranslateUtf8(toggle.announcement)); }', ["Flipped"]),
    ("a label made in code", 'void f(wxWindow* w) { new wxStaticText(w, wxID_ANY, "&Label:"); }', ["&Label:"]),
    ("a dialog title", 'void f(wxWindow* w) { wxDialog dialog(w, 5, "Title"); }', ["Title"]),
    ("a label method of a form",
     'wxCheckBox* Form::Check(int id, const char* label, bool& v) { return new wxCheckBox(p, id, wxString::FromUTF8(label)); }\n'
     'void f(Form& form, bool b) { form.Check(1, "&Boxed", b); form.Check(2, kBoxes[0].label, b); }', ["&Boxed"]),
    ("a menu's check mark is no label", 'void f(wxMenu* m) { m->Check(215, true); }', []),
    ("a local set from a lookup function",
     'const char* Problem(int k) { return k ? "Known" : "Bad key"; }\n'
     'void f() { if (const char* problem = Problem(1)) Box(Translate(problem)); }', ["Bad key"]),
    ("comments are not code", 'void f() { /* Translate("Hidden") */ // Translate("Hidden")\n }', []),
    ("a non-literal argument", 'void f(const std::string& s) { Translate(s + "x"); }', []),
    ("an escaped text", 'void f() { Translate("Tab\\tX"); Translate("Known\\n"); }', ["Tab\tX", "Known\n"]),
]


def self_test():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        table = os.path.join(root, "TranslationData.inc")
        with open(table, "w", encoding="utf-8") as f:
            f.write('CORVANE_TRANSLATION("Known", AS_KEY, "Connu")\n')
        for what, code, expected in SELF_TEST_CASES:
            src_root = os.path.join(root, what.replace(" ", "_"))
            os.makedirs(os.path.join(src_root, "ui"))
            with open(os.path.join(src_root, "ui", "Case.cpp"), "w", encoding="utf-8") as f:
                f.write(code)
            reported = sorted(re.search(r": ('.*'|\".*\") \(", p).group(1) for p in scan_tree(src_root, table))
            wanted = sorted(repr(t) for t in expected)
            if reported != wanted:
                failures += 1
                print("FAIL %s: reported %s, wanted %s" % (what, reported, wanted))
    if not failures:
        print("the scanner finds every case")
    return failures == 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    listing = [] if argv[1:2] == ["--list"] else None
    args = argv[2:] if listing is not None else argv[1:]
    if len(args) != 1:
        print(__doc__)
        return 2
    root = args[0]
    problems = scan_tree(os.path.join(root, "src"), os.path.join(root, "src", "i18n", "TranslationData.inc"), listing)
    if listing is not None:
        print("\n".join(listing))
    for p in problems:
        print(p)
    if problems:
        print("Add each text to src/i18n/TranslationData.inc with its French text (docs/glossary_fr.md).")
        return 1
    print("every user-visible text of src/ is a key")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
