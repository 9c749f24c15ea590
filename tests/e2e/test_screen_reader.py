"""The player with the real screen reader: what Orca and the player say
reaches speech-dispatcher, and every dialog and message box is announced as
one. Runs in its own PID namespace (pid_namespace.py), since Orca ends every
other Orca of the same user."""

import os
import subprocess
import sys
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone, write_m3u
from screen_reader import ScreenReaderSession, in_private_pid_namespace

# Keys (a menu opens between two), window title, and what Orca reads of the control that has the focus
# when the dialog opens (its label, then its role for lists), each text as
# Orca says it, without its closing full stop.
DIALOGS = [
    ("j", "Jump to Time", ["Enter time (mm:ss or hh:mm:ss): text"]),
    ("ctrl+u", "Open URL", ["Enter stream URL (http/https): text"]),
    ("ctrl+m", "Bookmarks", ["Bookmarks", "table with 0 rows 1 column"]),
    ("ctrl+shift+h", "Song History",
     ["Recent songs captured from stream metadata (Ctrl+C to copy):", "table with 0 rows 1 column"]),
    ("ctrl+p", "Playlist Manager", ["Playlist Manager", "table with 1 row 1 column", "1", "song.mp3"]),
    ("p s", "Save Effect Preset", ["Preset name: text"]),
    ("shift+1", "Title", ["Title read only text", "Test Band - Morning Tone selected"]),
    ("ctrl+comma", "Options", ["Playback page tab"]),
    ("ctrl+r", "Internet Radio", ["Favorites page tab", "Favorites", "table with 0 rows 1 column"]),
    ("ctrl+s", "Scheduler",
     ["Scheduled events (Enter = toggle, Delete = remove, Escape = close):", "table with 0 rows 1 column"]),
]


def plain(text):
    return text.strip().rstrip(".")


def window_announced(title, role):
    """Orca names a window, says its role, then reads any text of it that
    belongs to no control (a hint line, say)."""
    return lambda text: plain(text) == title + " " + role or text.startswith(title + " " + role + " ")

def setUpModule():
    if not in_private_pid_namespace():
        raise unittest.SkipTest(
            "the screen-reader tests run only in a PID namespace of their own "
            "(tests/e2e/pid_namespace.py, as root): Orca would end the user's own Orca")


class ScreenReaderTest(PlayerTestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = ScreenReaderSession()

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder)
        self.settings = os.path.join(folder, "Corvane.ini")
        self.write_settings("[Speech]\nTrackChange=1\n")

    def write_settings(self, text):
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(text)

    # -- helpers -----------------------------------------------------------

    def orca_said(self, since):
        return [text for client, text in self.s.heard(since) if client == "orca"]

    def wait_orca_sequence(self, expected, since, timeout=20):
        """Orca said these in this order (others may come between); each is
        a text, compared without its full stop, or a test of the text."""
        tests = [e if callable(e) else (lambda t, e=e: plain(t) == e) for e in expected]

        def found():
            said = self.orca_said(since)
            position = 0
            for test in tests:
                position = next((i + 1 for i in range(position, len(said)) if test(said[i])), None)
                if position is None:
                    return False
            return True
        return wait_until(found, timeout=timeout)

    def active_title(self):
        return self.s.xdotool("getactivewindow", "getwindowname")

    def wait_main_window_active(self):
        self.assertTrue(wait_until(lambda: self.active_title().startswith("Corvane"), timeout=10),
                        self.active_title())

    def top_levels(self):
        """(role, name) of every showing top-level window of the player."""
        import pyatspi
        app = self.s.accessible_app()
        out = []
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            try:
                if window.getState().contains(pyatspi.STATE_SHOWING):
                    out.append((window.getRoleName(), window.name or ""))
            except Exception:
                continue
        return out

    def assert_roles(self, title, role):
        """The window titled title has role, and the only frame is the main
        window: every other window of the player is a dialog or an alert."""
        self.assertTrue(wait_until(lambda: (role, title) in self.top_levels(), timeout=10), self.top_levels())
        windows = self.top_levels()
        frames = [name for found_role, name in windows if found_role == "frame"]
        self.assertEqual(len(frames), 1, windows)
        self.assertTrue(frames[0].startswith("Corvane"), windows)
        self.assertEqual([r for r, _ in windows if r not in ("frame", "dialog", "alert")], [], windows)

    def press_through_menus(self, keys):
        """Presses the keys in turn; after each but the last a menu opens."""
        import pyatspi
        keys = keys.split()
        for key in keys[:-1]:
            self.s.xdotool("key", key)
            app = self.s.accessible_app()
            self.assertTrue(wait_until(lambda: any(
                role == "menu item" and node.getState().contains(pyatspi.STATE_SHOWING)
                for role, _, node in self.s.accessible_nodes(app)), timeout=10))
        self.s.xdotool("key", keys[-1])

    def launch_paused(self):
        song = make_tone(os.path.join(self.s.media, "song.mp3"), 30, title="Morning Tone", artist="Test Band")
        self.s.launch(song)
        self.assertTrue(self.s.wait_heard(lambda c, t: c == "corvane" and "Morning Tone" in t))
        self.wait_main_window_active()
        self.s.xdotool("key", "c")

    # -- cases -------------------------------------------------------------

    def test_track_announcement_reaches_the_speech_service(self):
        song = make_tone(os.path.join(self.s.media, "song.mp3"), 5, title="Morning Tone", artist="Test Band")
        since = self.s.mark()
        player = self.s.launch(song)
        heard = self.s.wait_heard(lambda c, t: "Morning Tone" in t, since=since)
        self.assertEqual(heard, ("corvane", "Test Band - Morning Tone"), self.s.heard(since))
        self.assertNotIn("CORVANE_SPEECH_LOG", self.s.env)
        self.assertFalse(os.path.exists(self.s.speech_log))
        # Orca reads the main window's focus too: both reach the one service.
        self.assertTrue(self.s.wait_heard(lambda c, t: c == "orca" and t == "Status statusbar.", since=since),
                        self.s.heard(since))
        self.assertIsNone(player.poll())

    def test_every_dialog_is_announced_as_a_dialog_with_its_first_control(self):
        self.launch_paused()
        for key, title, first_control in DIALOGS:
            with self.subTest(dialog=title):
                since = self.s.mark()
                self.press_through_menus(key)
                try:
                    self.assertTrue(wait_until(lambda: self.active_title() == title, timeout=10),
                                    (title, self.active_title()))
                    heard = self.wait_orca_sequence([window_announced(title, "dialog")] + first_control, since)
                    print("%s: %s" % (title, " | ".join(self.orca_said(since))), file=sys.stderr)
                    self.assertTrue(heard, self.orca_said(since))
                    self.assert_roles(title, "dialog")
                finally:
                    if self.active_title() == title:
                        self.s.xdotool("key", "Escape")
                self.wait_main_window_active()

    def test_a_dialog_reaches_the_braille_display(self):
        self.launch_paused()
        since = self.s.braille_mark()
        self.s.xdotool("key", "j")
        try:
            # The TTY driver draws the cells as text, the dots on the line below.
            self.assertTrue(wait_until(lambda: "Enter time" in self.s.braille(since), timeout=20),
                            self.s.braille(since))
        finally:
            if self.active_title() == "Jump to Time":
                self.s.xdotool("key", "Escape")

    def test_message_box_is_announced_as_an_alert_with_its_text(self):
        playlist = write_m3u(os.path.join(self.s.media, "list.m3u"), ["gone.wav"])
        since = self.s.mark()
        self.s.launch(playlist)
        self.assertTrue(wait_until(lambda: self.active_title() == "Corvane", timeout=10), self.active_title())

        # An alert is said role first, then its text and its button.
        heard = self.wait_orca_sequence(
            ["alert Corvane", lambda t: t.startswith("Cannot play file: gone.wav"),
             "Could not open the file", "OK push button"], since)
        self.assertTrue(heard, self.orca_said(since))
        print("message box: %s" % " | ".join(self.orca_said(since)), file=sys.stderr)
        self.assert_roles("Corvane", "alert")
        self.s.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: not [w for w in self.top_levels() if w[0] == "alert"], timeout=10),
                        self.top_levels())

    def test_status_bar_is_read_on_request(self):
        self.launch_paused()
        since = self.s.mark()

        def ask():
            # Orca's command: the Orca key (Insert) with KP_Enter pressed twice.
            self.s.xdotool("keydown", "Insert")
            self.s.xdotool("key", "KP_Enter", "KP_Enter")
            self.s.xdotool("keyup", "Insert")

        def fields():
            # The fields Orca read after the last "statusbar", as shown.
            said = [plain(t) for t in self.orca_said(since)]
            if "Status statusbar" not in said:
                return []
            last = len(said) - 1 - said[::-1].index("Status statusbar")
            return said[last + 1:]

        def complete():
            read = fields()
            return (any(t.endswith(" / 0:30") for t in read) and "Vol: 100%" in read
                    and any(t.startswith("Paused") for t in read))
        # On a loaded machine the first request can come while the window is
        # still settling after the pause; a user would simply ask again.
        for _ in range(3):
            ask()
            if wait_until(complete, timeout=7):
                break
        self.assertTrue(complete(), self.orca_said(since))

    def test_announcement_heard_while_another_application_has_the_focus(self):
        # Ctrl+Alt+P runs action 36, Toggle Shuffle, from anywhere.
        self.write_settings("[Hotkeys]\nEnabled=1\nCount=1\nHotkey0=3,80,36\n")
        self.s.launch()
        self.wait_main_window_active()
        since = self.s.mark()
        other = self.s._spawn(
            ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "other_window.py"), "Notes"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        self.assertTrue(wait_until(lambda: self.active_title() == "Notes", timeout=15), self.active_title())
        # Orca follows the focus there (naming the window, its role left out
        # when the focus event comes first).
        moved = self.wait_orca_sequence([lambda t: plain(t) == "Notes" or window_announced("Notes", "frame")(t)],
                                        since)
        self.assertTrue(moved, self.orca_said(since))

        since = self.s.mark()
        self.s.xdotool("key", "ctrl+alt+p")
        heard = self.s.wait_heard(lambda c, t: c == "corvane", since=since)
        self.assertEqual(heard, ("corvane", "Shuffle on"), self.s.heard(since))
        self.assertEqual(self.active_title(), "Notes")


if __name__ == "__main__":
    unittest.main()
