"""The player as the default program of its file types: taken at start while
the option is on, released from the Options dialog, and nothing else in the
user's mimeapps.list touched."""

import os
import subprocess
import unittest

from harness import PlayerTestCase, wait_until

THEIRS = (
    "# My choices; keep this.\n"
    "[Default Applications]\n"
    "text/plain=viewer.desktop;\n"
    "audio/mpeg=viewer.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "image/png=viewer.desktop;\n"
)


class FileTypesTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        self.data = os.path.join(self.s.home, ".local", "share")
        self.s.env["XDG_DATA_HOME"] = self.data
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps)
        # Another installed program the desktop can hand files to.
        with open(os.path.join(apps, "viewer.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %F\n")
        self.list = os.path.join(self.s.env["XDG_CONFIG_HOME"], "mimeapps.list")
        with open(self.list, "w", encoding="utf-8") as f:
            f.write(THEIRS)
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nRegisterFileTypes=1\n")

    def tearDown(self):
        self.s.env.pop("XDG_DATA_HOME", None)
        super().tearDown()

    def query(self, mime):
        return subprocess.run(["xdg-mime", "query", "default", mime], env=self.s.env,
                              capture_output=True, text=True).stdout.strip()

    def text(self):
        with open(self.list, encoding="utf-8") as f:
            return f.read()

    def test_taken_at_start_and_released_from_the_options_dialog(self):
        self.s.launch()
        self.assertEqual(self.query("audio/mpeg"), "corvane.desktop")
        self.assertEqual(self.query("audio/flac"), "corvane.desktop")
        self.assertEqual(self.query("text/plain"), "viewer.desktop")
        text = self.text()
        self.assertTrue(text.startswith("# My choices; keep this.\n[Default Applications]\n"
                                        "text/plain=viewer.desktop;\n"
                                        "audio/mpeg=corvane.desktop;viewer.desktop;\n"), text)
        self.assertTrue(text.endswith("\n\n[Added Associations]\nimage/png=viewer.desktop;\n"), text)
        entry = os.path.join(self.data, "applications", "corvane.desktop")
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))
        with open(entry, encoding="utf-8") as f:
            self.assertIn("\nExec=%s %%F\n" % os.path.realpath(os.environ["CORVANE_BIN"]), f.read())

        # Options: clear "Register all supported file types", OK.
        import pyatspi
        app = self.s.accessible_app()
        self.s.key("ctrl+comma")
        windows = wait_until(lambda: self.visible("^Options$"), timeout=10)
        self.assertTrue(windows, "no Options dialog")
        self.s.xdotool("windowfocus", "--sync", windows[0])

        def box():
            for role, name, node in self.s.accessible_nodes(app):
                if role == "check box" and name == "Register all supported file types":
                    return node
            return None
        check = wait_until(box, timeout=10)
        self.assertIsNotNone(check)
        self.assertTrue(check.getState().contains(pyatspi.STATE_CHECKED))
        check.queryAction().doAction(0)
        self.assertTrue(wait_until(lambda: not check.getState().contains(pyatspi.STATE_CHECKED), timeout=10))
        self.s.xdotool("windowfocus", "--sync", windows[0])
        self.s.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: not self.visible("^Options$"), timeout=10))

        # Every default of ours is gone; the user's file is as it was.
        self.assertTrue(wait_until(lambda: self.text() == THEIRS, timeout=10), self.text())
        self.assertEqual(self.query("audio/mpeg"), "viewer.desktop")


if __name__ == "__main__":
    unittest.main()
