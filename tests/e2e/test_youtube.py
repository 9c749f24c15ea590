"""The YouTube dialog with a fake extractor (tests/fixtures/youtube): Ctrl+Y,
a search whose results a screen reader reads, the main window's keys staying
quiet while typing, Enter playing through the extractor's download, pages
loading as the selection reaches the end, the self-test report and clearing
the cache, and the refusal when no extractor exists."""
import functools
import json
import os
import shutil
import subprocess
import threading
import time
import unittest
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

from harness import PlayerTestCase, wait_until
from media import make_tone

FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "youtube", "fake-yt-dlp")


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class YouTubeTest(PlayerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The video engine streams only http(s) addresses an extractor gives it.
        cls.served = os.path.join(cls.s.root, "served")
        os.makedirs(cls.served)
        cls.httpd = ThreadingHTTPServer(("127.0.0.1", 0),
                                        functools.partial(QuietHandler, directory=cls.served))
        threading.Thread(target=cls.httpd.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.httpd.shutdown()
        cls.httpd.server_close()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        folder = os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        self.extractor = os.path.join(folder, "yt-dlp")
        shutil.copy(FAKE, self.extractor)
        os.chmod(self.extractor, 0o755)
        self.calls_log = os.path.join(self.s.media, "calls.log")
        self.media = os.path.join(self.s.media, "video.m4a")
        make_tone(self.media, 20)
        # Served with its index first: the test server answers no range requests.
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", self.media, "-c", "copy", "-movflags", "+faststart",
                        os.path.join(self.served, "video.m4a")], check=True)
        self.s.env.update({"FAKE_YTDLP_LOG": self.calls_log, "FAKE_YTDLP_MEDIA": self.media,
                           "FAKE_YTDLP_TOTAL": "3",
                           "FAKE_YTDLP_STREAM": "http://127.0.0.1:%d/video.m4a" % self.httpd.server_port,
                           # The video engine streams with no picture and no sound server here.
                           "CORVANE_MPV_VO": "null", "CORVANE_MPV_AO": "null"})
        for name in ("FAKE_YTDLP_MODE", "FAKE_YTDLP_DELAY"):
            self.s.env.pop(name, None)
        self.cache = os.path.join(self.s.env["XDG_CACHE_HOME"], "Corvane")

    def calls(self):
        try:
            with open(self.calls_log, encoding="utf-8") as f:
                return [json.loads(line) for line in f]
        except FileNotFoundError:
            return []

    def said(self, text, timeout=15):
        """Texts queued together are spoken as one line joined by ", "."""
        found = wait_until(lambda: any(l.startswith("SPEAK 1 ") and text in l for l in self.s.spoken()),
                           timeout=timeout)
        self.assertTrue(found, self.s.spoken())

    def boxes(self):
        return [line for line in self.s.spoken() if line.startswith("BOX ")]

    def list_items(self, name):
        app = self.s.accessible_app()
        for role, node_name, node in self.s.accessible_nodes(app):
            if role in ("list", "list box", "table", "tree table") and node_name == name:
                return [n for r, n, _ in self.s.accessible_nodes(node)[1:] if n]
        return None

    def menu_item(self, label):
        app = self.s.accessible_app()
        items = [n for role, name, n in self.s.accessible_nodes(app) if role == "menu item" and name == label]
        self.assertTrue(items, "no menu item " + label)
        items[0].queryAction().doAction(0)

    def open_dialog(self):
        self.s.key("ctrl+y")
        self.focus_window("^YouTube$")

    def test_search_lists_results_and_enter_plays_the_download(self):
        self.s.launch()
        self.open_dialog()
        # "x", "v", "b" and Space are main-window keys; here they are text.
        self.keys("type:x vb", "Return")
        self.said("3 results")
        lines = wait_until(lambda: self.list_items("Results:"), timeout=10)
        self.assertEqual(lines, ["Result %d for x vb - Channel %d [3:25]" % (i, i) for i in (1, 2, 3)])
        self.assertEqual(self.calls(), [["--flat-playlist", "--dump-json", "ytsearch50:x vb"]])
        spoken = [l for l in self.s.spoken() if l.startswith("SPEAK")]
        self.assertEqual(spoken, ["SPEAK 1 Searching, 3 results"], self.s.spoken())

        self.keys("Tab", "Home", "Down", "Return")
        # Streamed at once through the video engine while the audio downloads.
        self.said("Streaming, effects will activate shortly")
        self.said("Effects activated", timeout=30)
        self.assertTrue(os.path.exists(os.path.join(self.cache, "yt-vid0002.m4a")), (os.listdir(self.cache), self.calls()))
        self.assertTrue(os.path.exists(os.path.join(self.cache, "yt-vid0002.v2")))
        downloads = [c for c in self.calls() if "-o" in c]
        self.assertEqual(downloads[0][-3:], ["-o", os.path.join(self.cache, "yt-vid0002.%(ext)s"),
                                             "https://www.youtube.com/watch?v=vid0002"])

        # Again: straight from the cache, with no extractor run.
        before = len(self.calls())
        self.keys("Return")
        self.said("Playing from cache")
        self.assertEqual(len(self.calls()), before)

        # Alt+D keeps the selected video in the user's folder under its title.
        self.keys("alt+d")
        self.said("Downloaded: Result 2 for x vb.m4a")
        self.assertTrue(os.path.exists(os.path.join(self.s.home, "Downloads", "Corvane", "YouTube",
                                                    "Result 2 for x vb.m4a")))

        self.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.visible("^YouTube$"), timeout=10))

    def test_reaching_the_last_line_loads_the_next_page(self):
        self.s.env["FAKE_YTDLP_TOTAL"] = "60"
        self.s.launch()
        self.open_dialog()
        self.keys("type:rain", "Return")
        self.said("50 results")
        self.keys("Tab", "Down", "End")
        self.said("10 more loaded")
        lines = wait_until(lambda: (lambda l: l if l and len(l) == 60 else None)(self.list_items("Results:")),
                           timeout=15)
        self.assertTrue(lines, self.list_items("Results:"))
        self.assertEqual(lines[50], "Result 51 for rain - Channel 51 [3:25]")
        self.assertEqual([c[-1] for c in self.calls()], ["ytsearch50:rain", "ytsearch100:rain"])

    def test_pasted_links_play_at_once_or_list_a_playlist(self):
        self.s.launch()
        self.open_dialog()
        self.keys("type:https://youtu.be/abcDEF12345?si=x", "Return")
        self.said("Streaming, effects will activate shortly")
        self.assertTrue(wait_until(lambda: any(c[-1] == "https://www.youtube.com/watch?v=abcDEF12345"
                                               for c in self.calls()), timeout=15), self.calls())
        self.assertEqual(self.list_items("Results:"), [])

        self.keys("ctrl+a", "type:https://www.youtube.com/playlist?list=PLmix", "Return")
        self.said("Playlist loaded")
        lines = wait_until(lambda: self.list_items("Results:"), timeout=10)
        self.assertEqual(len(lines), 7)
        self.assertEqual(lines[0], "Track 1 of PLmix [3:25]")

    def test_self_test_report_and_clearing_the_cache(self):
        os.makedirs(self.cache, exist_ok=True)
        for name in ("yt-a.m4a", "yt-a.v2"):
            with open(os.path.join(self.cache, name), "wb") as f:
                f.write(b"x" * 1048576)
        self.s.launch()
        self.menu_item("Test YouTube playback")
        boxes = wait_until(self.boxes, timeout=15)
        self.assertEqual(boxes[0], "BOX Test YouTube playback: The YouTube extractor is working.\\n\\n"
                                   "Version: 2099.01.01\\nVideo engine: available\\n\\n"
                                   "If a YouTube video still fails, check the log file at:\\n" +
                         os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane", "corvane.log"))
        self.s.key("Return")

        self.menu_item("Clear YouTube cache...")
        self.assertTrue(wait_until(lambda: len(self.boxes()) == 2, timeout=15), self.boxes())
        self.assertEqual(self.boxes()[1], "BOX Clear YouTube cache: Clear all cached YouTube audio?\\n\\n2.0 MB")
        self.focus_window("^Clear YouTube cache$")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: len(self.boxes()) == 3, timeout=15), self.boxes())
        self.assertEqual(self.boxes()[2], "BOX Clear YouTube cache: Removed 2 cached files.")
        self.assertEqual(os.listdir(self.cache), [])

    def test_hybrid_stream_switches_to_the_cache_with_effects_activated(self):
        self.s.env["FAKE_YTDLP_DELAY"] = "4"
        self.s.launch()
        self.menu_item("Test YouTube playback")
        report = wait_until(self.boxes, timeout=15)[0]
        if "Video engine: available" not in report:
            self.skipTest("this build plays YouTube without a video engine (download first)")
        self.s.key("Return")
        self.open_dialog()
        self.keys("type:storm", "Return")
        self.said("3 results")
        self.keys("Tab", "Down", "Return")
        self.said("Streaming, effects will activate shortly")
        started = time.monotonic()
        self.said("Effects activated", timeout=30)
        elapsed = time.monotonic() - started
        self.s.key("ctrl+shift+e")
        readout = wait_until(lambda: [l for l in self.s.spoken() if l.startswith("SPEAK 1 0:")], timeout=10)
        minutes, seconds = readout[-1][len("SPEAK 1 "):].split(":")[:2]
        self.assertLess(abs(int(minutes) * 60 + int(seconds[:2]) - elapsed), 1.5, readout)

    def test_cache_is_trimmed_at_start_and_cleared_at_exit_when_asked(self):
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[YouTube]\nCacheLimitMB=1\nClearCacheOnExit=1\n")
        os.makedirs(self.cache, exist_ok=True)
        now = time.time()
        for age, name in ((300, "yt-old.m4a"), (200, "yt-mid.m4a"), (100, "yt-new.m4a")):
            path = os.path.join(self.cache, name)
            with open(path, "wb") as f:
                f.write(b"x" * 600000)
            os.utime(path, (now - age, now - age))
        player = self.s.launch()
        self.assertEqual(sorted(os.listdir(self.cache)), ["yt-new.m4a"])
        player.terminate()
        self.assertEqual(player.wait(timeout=15), 0)
        self.assertEqual(os.listdir(self.cache), [])

    def test_without_an_extractor_the_dialog_is_refused(self):
        os.remove(self.extractor)
        self.s.env["PATH"] = "/usr/bin:/bin"
        self.s.launch()
        self.s.key("ctrl+y")
        boxes = wait_until(self.boxes, timeout=15)
        self.assertEqual(boxes, ["BOX YouTube: The YouTube extractor was not found. Please reinstall Corvane."])
        self.assertIsNone(self.list_items("Results:"))  # only the box, no dialog


if __name__ == "__main__":
    unittest.main()
