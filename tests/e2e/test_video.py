import glob
import os
import subprocess
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone, make_video


class VideoTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        self.old_cwd = os.getcwd()
        # The player writes screenshots into the folder it was started in.
        os.chdir(self.s.media)
        # Xvfb has no GPU; the plain X11 output draws into the same window.
        self.s.env.update({"CORVANE_MPV_VO": "x11", "CORVANE_MPV_AO": "null"})
        self.write_settings("[Speech]\nTrackChange=1\n")

    def tearDown(self):
        os.chdir(self.old_cwd)
        for name in ("CORVANE_MPV_VO", "CORVANE_MPV_AO", "CORVANE_LIB_DIR", "CORVANE_MPV_SYSTEM_SEARCH"):
            self.s.env.pop(name, None)
        super().tearDown()

    def write_settings(self, text):
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def status(self):
        return self.s.status_bar_texts() or ["", "", ""]

    def geometry(self):
        out = self.s.xdotool("getwindowgeometry", "--shell", self.s.find_windows()[0])
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def menu_bar(self):
        """(names of the menu bar's menus, Shuffle checked), or None when no menu bar shows."""
        import pyatspi
        app = self.s.accessible_app()
        for role, _, node in self.s.accessible_nodes(app):
            if role == "menu bar" and node.getState().contains(pyatspi.STATE_SHOWING):
                menus = [node.getChildAtIndex(i).name for i in range(node.childCount)]
                shuffle = [n for r, name, n in self.s.accessible_nodes(node)
                           if name.startswith("S&huffle") or name.startswith("Shuffle")]
                checked = bool(shuffle) and shuffle[0].getState().contains(pyatspi.STATE_CHECKED)
                return menus, checked
        return None

    def video_menu(self, mnemonic):
        self.s.key("alt+v")
        self.s.xdotool("key", mnemonic)

    def test_a_video_plays_in_the_window_with_its_tracks_and_then_advances(self):
        clip = make_video(os.path.join(self.s.media, "clip.mkv"), seconds=6)
        with open(os.path.join(self.s.media, "clip.srt"), "w") as f:
            f.write("1\n00:00:00,000 --> 00:00:05,000\nHello\n")
        after = make_tone(os.path.join(self.s.media, "after.wav"), 3, title="After The Film")
        self.s.launch(clip, after)

        self.assertTrue(wait_until(lambda: self.status()[2].endswith("| Video"), timeout=15), self.status())
        self.assertTrue(wait_until(lambda: self.geometry() == (854, 530)), self.geometry())
        self.assertTrue(wait_until(lambda: self.status()[0].endswith(" / 0:06")), self.status())
        self.assertTrue(wait_until(lambda: self.s.window_title(self.s.find_windows()[0]) == "Corvane - clip.mkv"))

        self.s.key("space")
        self.assertTrue(wait_until(lambda: self.status()[2] == "Paused | Video"), self.status())

        self.s.key("ctrl+shift+a")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Audio: fre"), self.s.spoken())

        # The .srt beside the video is on from the start; the menu turns it off and on.
        self.video_menu("s")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Subtitles off"), self.s.spoken())
        self.video_menu("s")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Subtitle: clip.srt"), self.s.spoken())

        self.video_menu("r")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Aspect: 4:3"), self.s.spoken())

        self.s.key("ctrl+shift+s")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Screenshot saved"), self.s.spoken())
        self.assertTrue(wait_until(lambda: glob.glob(os.path.join(self.s.media, "mpv-shot*"))),
                        os.listdir(self.s.media))

        # Seeking and volume reach the player while it plays.
        self.s.key("Home", "space")
        self.assertTrue(wait_until(lambda: self.status()[2] == "Playing | Video"), self.status())
        self.s.key("ctrl+Down")
        self.assertTrue(wait_until(lambda: self.status()[1] == "Vol: 98%"), self.status())

        # The end of the video moves on to the next item, which plays as audio.
        self.assertTrue(self.s.wait_spoken("SPEAK 1 After The Film", timeout=20), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.geometry() == (500, 150)), self.geometry())
        self.assertTrue(wait_until(lambda: "Video" not in self.status()[2]), self.status())
        self.assertEqual(sum("After The Film" in line for line in self.s.spoken()), 1, self.s.spoken())

    def test_full_screen_and_back_keeps_the_menu_bar(self):
        clip = make_video(os.path.join(self.s.media, "clip.mkv"), seconds=30)
        self.s.launch(clip)
        self.assertTrue(wait_until(lambda: self.status()[2].endswith("| Video"), timeout=15), self.status())
        self.s.key("h")  # Shuffle on: a check mark the menu bar must keep
        self.assertTrue(wait_until(lambda: (self.menu_bar() or ([], False))[1]), self.menu_bar())
        before = self.menu_bar()
        size = self.geometry()

        self.s.key("F11")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Fullscreen"), self.s.spoken())
        # The whole 1024 x 768 screen is covered (the toolkit may overlap it by a pixel).
        self.assertTrue(wait_until(lambda: self.geometry() >= (1024, 768) and self.geometry()[1] >= 768),
                        self.geometry())
        self.assertTrue(wait_until(lambda: self.menu_bar() is None), self.menu_bar())

        self.s.key("Escape")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Windowed"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.geometry() == size), self.geometry())
        self.assertTrue(wait_until(lambda: self.menu_bar() == before), (self.menu_bar(), before))
        self.assertTrue(wait_until(lambda: self.status()[2].endswith("| Video")), self.status())

    def test_the_picture_answers_the_mouse(self):
        clip = make_video(os.path.join(self.s.media, "clip.mkv"), seconds=30)
        self.s.launch(clip)
        self.assertTrue(wait_until(lambda: self.status()[2].endswith("| Video"), timeout=15), self.status())
        self.assertTrue(wait_until(lambda: self.geometry() == (854, 530)), self.geometry())
        wid = self.s.focus()
        # A right click on the picture opens the video menu; from its end, up
        # twice is Cycle Aspect Ratio.
        self.s.xdotool("mousemove", "--window", wid, "400", "200")
        self.s.xdotool("click", "3")
        self.assertTrue(wait_until(lambda: self.menu_item_showing("Take Screenshot")), "no context menu")
        self.s.xdotool("key", "Up", "Up", "Return")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Aspect: 4:3"), self.s.spoken())
        # A double click toggles full screen.
        self.s.xdotool("mousemove", "--window", wid, "300", "200")
        self.s.xdotool("click", "--repeat", "2", "1")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Fullscreen"), self.s.spoken())
        self.s.xdotool("click", "--repeat", "2", "1")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Windowed"), self.s.spoken())

    def menu_item_showing(self, name):
        import pyatspi
        app = self.s.accessible_app()
        return any(role == "menu item" and text == name and node.getState().contains(pyatspi.STATE_SHOWING)
                   for role, text, node in self.s.accessible_nodes(app))

    def test_without_the_library_videos_warn_once_and_audio_plays(self):
        empty = os.path.join(self.s.home, "nolib")
        os.makedirs(empty)
        self.s.env.update({"CORVANE_LIB_DIR": empty, "CORVANE_MPV_SYSTEM_SEARCH": "0"})
        clip = make_video(os.path.join(self.s.media, "clip.mkv"))
        song = make_tone(os.path.join(self.s.media, "song.wav"), 30, title="Plain Song")
        self.s.launch(clip, song)

        self.assertTrue(self.s.wait_spoken("BOX Corvane: Cannot play video file:"), self.s.spoken())
        box = [l for l in self.s.spoken() if l.startswith("BOX ")][0]
        self.assertIn("clip.mkv", box)
        self.assertIn("The video playback engine could not be loaded.", box)
        self.assertIn("(Technical detail: File not found: " + os.path.join(empty, "libmpv.so"), box)
        # The box and the main window share the caption; Return does nothing on the latter.
        for wid in wait_until(lambda: self.visible("^Corvane$"), timeout=10):
            self.s.xdotool("windowfocus", "--sync", wid)
            self.s.xdotool("key", "Return")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Plain Song"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.status()[2].startswith("Playing")), self.status())

        log_path = os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane", "corvane.log")
        with open(log_path, encoding="utf-8") as f:
            log = f.read()
        self.assertEqual(log.count("[MPV] Trying dlopen: " + os.path.join(empty, "libmpv.so.2")), 1, log)
        self.assertNotIn("Trying dlopen (bare)", log)
        self.assertIn("[MPV] All load attempts failed. Last error: File not found: ", log)


if __name__ == "__main__":
    unittest.main()
