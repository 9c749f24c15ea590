"""A global hotkey assigned from Options > Global Hotkeys through the Add
dialog works while another program's window has the focus; the dialog
refuses an empty combination and one without a modifier."""
import os
import subprocess
import sys
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone

OTHER_WINDOW = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="Another program")
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
"""


class HotkeyAssignmentTest(PlayerTestCase):
    def boxes(self):
        return [l for l in self.s.spoken() if l.startswith("BOX ")]

    def answer_box(self):
        self.focus_window("^Error$")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: not self.visible("^Error$"), timeout=10))

    def state(self):
        return ((self.s.status_bar_texts() or ["", "", ""])[2]).split(" | ")[0]

    def test_added_hotkey_fires_from_another_window_and_bad_combinations_are_refused(self):
        tone = make_tone(os.path.join(self.s.media, "tone.wav"), 60)
        self.s.launch(tone)
        self.assertTrue(wait_until(lambda: self.state() == "Playing", timeout=10), self.state())

        self.s.key("ctrl+comma")
        self.focus_window("^Options$")
        self.keys("Tab", *["ctrl+Tab"] * 5, "alt+a")      # Global Hotkeys, Add...
        self.focus_window("^Add Global Hotkey$")

        self.keys("Return")                               # nothing pressed yet
        self.assertTrue(wait_until(lambda: self.boxes(), timeout=10))
        self.assertEqual(self.boxes()[-1], "BOX Error: Please enter a hotkey.")
        self.answer_box()

        self.focus_window("^Add Global Hotkey$")
        self.keys("alt+h", "p", "Return")                 # a key with no modifier
        self.assertTrue(wait_until(lambda: len(self.boxes()) == 2, timeout=10))
        self.assertEqual(self.boxes()[-1], "BOX Error: Global hotkeys require at least one modifier key "
                                           "(Ctrl, Alt, or Shift).")
        self.answer_box()

        self.focus_window("^Add Global Hotkey$")
        self.keys("alt+h", "ctrl+alt+p", "Return")        # action 0: Play/Pause
        self.assertTrue(wait_until(lambda: not self.visible("^Add Global Hotkey$"), timeout=10))
        self.focus_window("^Options$")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: not self.visible("^Options$"), timeout=10))

        other = subprocess.Popen([sys.executable, "-c", OTHER_WINDOW], env=self.s.env)
        try:
            self.focus_window("^Another program$")
            self.keys("ctrl+alt+p")
            self.assertTrue(wait_until(lambda: self.state() == "Paused", timeout=10), self.state())
            self.keys("ctrl+alt+p")
            self.assertTrue(wait_until(lambda: self.state() == "Playing", timeout=10), self.state())
        finally:
            other.terminate()
            other.wait()
        ini = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini")
        with open(ini, encoding="utf-8") as f:
            self.assertIn("Hotkey0=3,80,0", f.read())


if __name__ == "__main__":
    unittest.main()
