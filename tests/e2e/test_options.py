import configparser
import os
import unittest

from harness import PlayerTestCase, wait_until

# The pages in tab order with the labels of their controls, as the user
# reads them (mnemonic markers included).
PAGE_LABELS = [
    ("Playback", ["&Output device:", "&Allow volume above 100%", "&Remember playback state on exit",
                  "Remember p&osition if longer than:", "&Bring window to front when opening files",
                  "&Load all files in folder when opening single file", "&Minimize to system tray",
                  "Show &track name in window title", "Auto-ad&vance to next playlist item",
                  "&Follow playback in playlist dialog", "Check for &updates on startup",
                  "Allow &multiple instances", "Register all supported &file types", "Re&wind on pause (ms):",
                  "Volu&me step:", "Lan&guage:"]),
    ("Recording", ["&Output folder:", "&Browse...", "Filename &template:", "&Format:", "&Bitrate:"]),
    ("Downloads", ["&Downloads folder:", "&Browse...", "&Organize downloads into folders by feed title"]),
    ("Speech", ["&Announce track changes", "Speak &volume when adjusted", "Speak &effect value when adjusted",
                "Announce YouTube effects activation"]),
    ("Movement", ["&1 second", "&5 seconds", "1&0 seconds", "&30 seconds", "1 &minute", "5 m&inutes",
                  "10 min&utes", "3&0 minutes", "1 &hour", "1 &track", "5 t&racks", "10 trac&ks",
                  "1 c&hapter (if available)"]),
    ("Global Hotkeys", ["&Enable global hotkeys", "&Add...", "&Edit...", "&Remove"]),
    ("Effects", ["&Volume (0-400%)", "&Pitch (-12 to +12 semitones)", "&Tempo (-50% to +100%)",
                 "Playback &Rate (0.5x - 2x)", "Step:", "Re&verb:", "&Echo", "E&Q (Bass/Mid/Treble)",
                 "&Compressor", "&Stereo Width (0-200%)", "Ce&nter Cancel (-100 to +100%)",
                 "&3D Audio (HRTF/Binaural)", "Co&nvolution Reverb", "IR File:", "..."]),
    ("Advanced", ["&Buffer size:", "&Update period:", "Tempo/pitch &algorithm (changes apply on next file load):",
                  "Bass (20-500):", "Mid (200-5k):", "Treble (2k-20k):",
                  "&Legacy volume (faster, but affects recordings)",
                  "Disable &batch delay (only catches one file at a time)",
                  "Reset station/podcast &order to alphabetical"]),
    ("YouTube", ["YouTube Data &API key (optional, enables search):", "Clear cache when Corvane closes",
                 "Clear cache now...", "Limit cache size (MB, 0 = unlimited):",
                 "Update the YouTube extractor automatically"]),
    ("SoundTouch", ["&Anti-alias filter", "AA filter &length:", "&Quick algorithm (lower quality, less CPU)",
                    "&Prevent click (reduces artifacts)", "&Interpolation:", "&Sequence (ms):", "See&k window:",
                    "&Overlap:"]),
    ("Speedy", ["&Enable nonlinear speedup (recommended for speech)"]),
    ("Signalsmith", ["&Quality preset:", "&Tonality limit (Hz, 0 = auto):"]),
    ("MIDI", ["&SoundFont (.sf2/.sf3):", "&Browse...", "Ma&x voices (polyphony):",
              "Use s&inc interpolation (higher quality, more CPU)"]),
]
TABS = [tab for tab, _ in PAGE_LABELS]

# One change per page, made with keys only: what to press once the page is
# shown, and the key of the settings file that must hold the new value.
PAGE_CHANGES = [
    ("Playback", ["alt+a"], "Playback", "AllowAmplify", "1"),
    ("Recording", ["alt+f", "Down"], "Recording", "Format", "1"),
    ("Downloads", ["alt+o"], "Downloads", "OrganizeByFeed", "1"),
    ("Speech", ["alt+a"], "Speech", "TrackChange", "1"),
    ("Movement", ["alt+1"], "Movement", "Seek1s", "1"),
    # "&Enable" and "&Edit..." share Alt+E, which then only moves the focus:
    # the switch is the first control, where the page change puts the focus.
    ("Global Hotkeys", ["space"], "Hotkeys", "Enabled", "0"),
    ("Effects", ["alt+p"], "Effects", "Pitch", "1"),
    ("Advanced", ["alt+l"], "Advanced", "LegacyVolume", "1"),
    ("YouTube", ["alt+a", "type:key-42"], "YouTube", "ApiKey", "key-42"),
    ("SoundTouch", ["alt+q"], "SoundTouch", "QuickAlgorithm", "1"),
    ("Speedy", ["alt+e"], "Speedy", "NonlinearSpeedup", "0"),
    ("Signalsmith", ["alt+q", "Down"], "Signalsmith", "Preset", "1"),
    ("MIDI", ["alt+x", "ctrl+a", "type:64"], "MIDI", "MaxVoices", "64"),
]


def without_mnemonic(label):
    return label.replace("&&", "\0").replace("&", "").replace("\0", "&")


class OptionsDialogTest(PlayerTestCase):
    def settings_path(self):
        return os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini")

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w", encoding="utf-8") as f:
            f.write(text)

    def setting(self, section, key):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(self.settings_path(), encoding="utf-8")
        return parser.get(section, key, fallback=None)

    def dialog_windows(self):
        return self.s.xdotool("search", "--onlyvisible", "--name", "^Options$").split()

    def open_options(self):
        """Opens the dialog and waits until its page tabs hold the focus, where
        it starts; returns its accessible node."""
        import pyatspi
        app = self.s.accessible_app()
        self.s.key("ctrl+comma")
        windows = wait_until(self.dialog_windows, timeout=10)
        self.assertTrue(windows, "Ctrl+Comma opened no Options dialog")
        # Without a window manager a new dialog gets no focus by itself.
        self.s.xdotool("windowfocus", "--sync", windows[0])
        dialog = self.options_node(app)

        def tabs_focused():
            return any(role == "page tab list" and node.getState().contains(pyatspi.STATE_FOCUSED)
                       for role, _, node in self.s.accessible_nodes(dialog))
        self.assertTrue(wait_until(tabs_focused, timeout=10), "the page tabs do not hold the focus")
        return dialog

    def press(self, keys):
        for k in keys:
            if k.startswith("type:"):
                self.s.xdotool("type", k[len("type:"):])
            else:
                self.s.xdotool("key", k)

    def wait_closed(self):
        self.assertTrue(wait_until(lambda: not self.dialog_windows(), timeout=10), "the dialog stayed open")

    def press_return_in_box(self, title):
        box = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name", title).split(), timeout=10)
        self.assertTrue(box, "no message box " + title)
        self.s.xdotool("windowfocus", "--sync", box[0])
        self.s.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: box[0] not in self.s.xdotool("search", "--onlyvisible", "--name",
                                                                        title).split(), timeout=10))

    def options_node(self, app):
        def find():
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.getRoleName() in ("dialog", "frame") and child.name == "Options":
                    return child
            return None
        node = wait_until(find, timeout=10)
        self.assertIsNotNone(node, "no Options dialog on the accessibility bus")
        return node

    def selected_tab(self, dialog):
        import pyatspi
        for role, name, node in self.s.accessible_nodes(dialog):
            if role == "page tab" and node.getState().contains(pyatspi.STATE_SELECTED):
                return name
        return None

    def change_page(self, tab, keys, section, key, value):
        self.s.new_profile()
        self.s.launch()
        dialog = self.open_options()
        self.assertEqual(self.selected_tab(dialog), "Playback")
        # Into the first page, so that Ctrl+Tab starts from inside a page.
        self.press(["Tab"] + ["ctrl+Tab"] * TABS.index(tab))
        self.assertTrue(wait_until(lambda: self.selected_tab(dialog) == tab, timeout=5),
                        "Ctrl+Tab reached %r, not %r" % (self.selected_tab(dialog), tab))
        self.assertNotEqual(self.setting(section, key), value)
        self.press(keys)
        self.press(["Return"])
        self.wait_closed()
        self.assertTrue(wait_until(lambda: self.setting(section, key) == value, timeout=5),
                        "%s/%s is %r" % (section, key, self.setting(section, key)))

    def test_each_page_saves_a_change_made_with_keys(self):
        self.assertEqual([row[0] for row in PAGE_CHANGES], TABS)
        for row in PAGE_CHANGES:
            with self.subTest(page=row[0]):
                self.change_page(*row)

    def test_cancel_leaves_the_settings_file_and_the_settings_alone(self):
        self.write_settings("[Playback]\nVolume=50\nAllowAmplify=0\n[Effects]\nPitch=0\n")
        self.s.launch()
        with open(self.settings_path(), "rb") as f:
            before = f.read()
        self.open_options()
        self.press(["alt+a",                                   # Playback: allow amplification
                    "ctrl+Tab", "alt+f", "Down",               # Recording: MP3
                    "ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "ctrl+Tab",
                    "alt+p",                                   # Effects: pitch in the cycle
                    "ctrl+Tab", "ctrl+Tab", "alt+a", "type:secret",  # YouTube: API key
                    "Escape"])
        self.wait_closed()
        wait_until(lambda: False, timeout=1)
        with open(self.settings_path(), "rb") as f:
            self.assertEqual(f.read(), before)

        # Nothing changed in memory either: OK without touching anything
        # saves the old choices.
        self.open_options()
        self.press(["Return"])
        self.wait_closed()
        self.assertTrue(wait_until(lambda: self.setting("Recording", "Format") == "0", timeout=5))
        self.assertEqual(self.setting("Playback", "AllowAmplify"), "0")
        self.assertEqual(self.setting("Effects", "Pitch"), "0")
        self.assertEqual(self.setting("YouTube", "ApiKey"), "")

    def test_the_chosen_volume_step_is_what_ctrl_up_uses(self):
        self.write_settings("[Playback]\nVolume=50\n")
        self.s.launch()
        self.s.key("ctrl+Up")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Volume 52%"), self.s.spoken())
        self.open_options()
        # The step list sits just above the language list; from 2% two down is 10%.
        self.press(["alt+g", "shift+Tab", "Down", "Down", "Return"])
        self.wait_closed()
        self.assertTrue(wait_until(lambda: self.setting("Playback", "VolumeStep") == "10", timeout=5),
                        self.setting("Playback", "VolumeStep"))
        self.s.key("ctrl+Up")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Volume 62%"), self.s.spoken())
        self.s.key("ctrl+Down", "ctrl+Down")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Volume 42%"), self.s.spoken())

    def test_every_control_of_every_page_is_named_after_its_label(self):
        import pyatspi
        self.s.launch()
        dialog = self.open_options()
        nodes = self.s.accessible_nodes(dialog)

        tabs = [name for role, name, _ in nodes if role == "page tab"]
        self.assertEqual(tabs, TABS)
        labels = {without_mnemonic(label) for _, page in PAGE_LABELS for label in page}
        known = labels | set(TABS) | {"Options", "OK", "Cancel"}
        unnamed, unknown = [], []
        for role, name, node in nodes:
            if role != "combo box" and not node.getState().contains(pyatspi.STATE_FOCUSABLE):
                continue
            if not name:
                unnamed.append(role)
            elif name not in known:
                unknown.append((role, name))
        self.assertEqual(unnamed, [])
        self.assertEqual(unknown, [])

        # Each page holds its own controls, whichever page is showing.
        for role, tab, node in nodes:
            if role != "page tab":
                continue
            found = {name for _, name, _ in self.s.accessible_nodes(node)[1:]}
            expected = {without_mnemonic(label) for label in dict(PAGE_LABELS)[tab]}
            with self.subTest(page=tab):
                self.assertEqual(expected - found, set())

    def test_the_bitrate_list_follows_the_format(self):
        import pyatspi
        self.s.launch()
        dialog = self.open_options()
        self.press(["ctrl+Tab"])
        bitrate = [node for role, name, node in self.s.accessible_nodes(dialog)
                   if role == "combo box" and name == "Bitrate:"][0]

        def usable():
            return bitrate.getState().contains(pyatspi.STATE_SENSITIVE)
        self.assertFalse(usable())                       # WAV
        self.press(["alt+f", "Down"])                    # MP3
        self.assertTrue(wait_until(usable, timeout=5))
        self.press(["Down", "Down"])                     # FLAC
        self.assertTrue(wait_until(lambda: not usable(), timeout=5))
        self.press(["Escape"])
        self.wait_closed()

    def test_buttons_that_act_at_once(self):
        cache = os.path.join(self.s.env["XDG_CACHE_HOME"], "Corvane")
        os.makedirs(cache)
        for name, size in (("yt-abc.m4a", 3 * 1048576 // 2), ("yt-abc.v2", 0), ("notes.txt", 10)):
            with open(os.path.join(cache, name), "wb") as f:
                f.write(b"x" * size)
        self.s.launch()
        self.open_options()

        self.press(["ctrl+Tab"] * 7 + ["alt+o"])        # Advanced: reset the order
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Order reset to alphabetical"), self.s.spoken())

        self.press(["ctrl+Tab", "alt+a", "Tab", "Tab", "space"])  # YouTube: Clear cache now...
        self.assertTrue(self.s.wait_spoken(
            "BOX Clear YouTube cache: Clear all cached YouTube audio?\\n\\n1.5 MB"), self.s.spoken())
        self.press_return_in_box("^Clear YouTube cache$")  # Yes
        self.assertTrue(self.s.wait_spoken("BOX Clear YouTube cache: Removed 2 cached files."), self.s.spoken())
        self.press_return_in_box("^Clear YouTube cache$")  # OK
        self.assertEqual(sorted(os.listdir(cache)), ["notes.txt"])

        # Cancel does not bring anything back.
        self.s.xdotool("windowfocus", "--sync", self.dialog_windows()[0])
        self.press(["Escape"])
        self.wait_closed()
        self.assertEqual(sorted(os.listdir(cache)), ["notes.txt"])

    def test_a_chosen_impulse_response_survives_cancel_until_the_next_save(self):
        import pyatspi
        impulse = os.path.join(self.s.media, "small room.wav")
        with open(impulse, "wb") as f:
            f.write(b"RIFF")
        self.s.launch()
        app = self.s.accessible_app()
        dialog = self.open_options()
        # Effects: Alt+3 ticks 3D audio (which Cancel drops), three Tabs on is the "..." button.
        self.press(["ctrl+Tab"] * 6 + ["alt+3", "Tab", "Tab", "Tab", "space"])
        chooser = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name",
                                                    "^Select Impulse Response file$").split(), timeout=10)
        self.assertTrue(chooser, "no file chooser")
        self.s.xdotool("windowfocus", "--sync", chooser[0])

        def chooser_nodes():
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is not None and window.name == "Select Impulse Response file":
                    return self.s.accessible_nodes(window)
            return []

        def typed_path():
            for role, _, node in chooser_nodes():
                if role == "text" and node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node.queryText().getText(0, -1)
            return None
        self.assertTrue(wait_until(lambda: any(node.getState().contains(pyatspi.STATE_FOCUSED)
                                               for _, _, node in chooser_nodes()), timeout=10),
                        "the file chooser never took the focus")
        # A leading "/" opens the chooser's location entry.
        self.press(["type:" + impulse])
        self.assertTrue(wait_until(lambda: typed_path() == impulse, timeout=10), typed_path())
        # While the chooser still reads the folder it lets Return pass; ask again.
        for _ in range(5):
            self.press(["Return"])
            if wait_until(lambda: not chooser_nodes(), timeout=2):
                break
        def shown():
            return [node.queryText().getText(0, -1) for role, name, node in self.s.accessible_nodes(dialog)
                    if role == "text" and name == "IR File:"]
        self.assertTrue(wait_until(lambda: shown() == ["small room.wav"], timeout=10), shown())
        self.s.xdotool("windowfocus", "--sync", self.dialog_windows()[0])
        self.press(["Escape"])
        self.wait_closed()
        self.assertIsNone(self.setting("DSPEffects", "ConvolutionIR"))

        self.open_options()
        self.press(["Return"])
        self.wait_closed()
        self.assertTrue(wait_until(lambda: self.setting("DSPEffects", "ConvolutionIR") == impulse, timeout=5),
                        self.setting("DSPEffects", "ConvolutionIR"))
        self.assertEqual(self.setting("DSPEffects", "SpatialAudio"), "0")

    def test_choosing_french_translates_the_menus_at_once(self):
        self.write_settings("[General]\nLanguage=en\n")
        self.s.launch()
        main = self.s.find_windows()[0]
        app = self.s.accessible_app()
        self.open_options()
        self.press(["alt+g", "Down", "Return"])
        # The notice already speaks the new language.
        self.assertTrue(self.s.wait_spoken(
            "BOX Corvane: Le changement de langue sera pleinement appliqué après redémarrage."), self.s.spoken())
        box = wait_until(lambda: [w for w in self.s.xdotool("search", "--onlyvisible", "--name", "^Corvane$").split()
                                  if w != main], timeout=10)
        self.assertTrue(box, "no notice box")
        self.s.xdotool("windowfocus", "--sync", box[0])
        self.s.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: self.setting("General", "Language") == "fr", timeout=5))
        items = {name for role, name, _ in self.s.accessible_nodes(app) if role == "menu item"}
        self.assertIn("Lecture/Pause", items)
        self.assertNotIn("Play/Pause", items)


if __name__ == "__main__":
    unittest.main()
