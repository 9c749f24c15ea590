"""Help > Check for Updates against a local release API: a newer release is
offered (spoken and asked), the same release is "up to date", a failed
download is reported, and the start-up check speaks only when there is
something new."""
import json
import os
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import PlayerTestCase, wait_until

LIST_PATH = "/repos/kelmora/Corvane/releases"


class ReleaseServer:
    """Answers the release list; every download address answers 404."""

    def __init__(self, tag):
        self.paths = []
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.paths.append(self.path)
                if self.path == LIST_PATH:
                    body = json.dumps(owner.releases()).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                else:
                    body = b"not here"
                    self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.tag = tag
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def releases(self):
        names = ["Corvane-%s-linux-x86_64.tar.gz" % self.tag, "corvane_%s_amd64.deb" % self.tag]
        assets = [{"name": n, "browser_download_url": self.base + "/download/" + n} for n in names]
        return [{"tag_name": "v" + self.tag, "body": "Release notes.", "assets": assets}]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdateCheckTest(PlayerTestCase):
    def start(self, tag, check_at_start):
        self.server = ReleaseServer(tag)
        self.addCleanup(self.server.close)
        self.s.env["CORVANE_RELEASES_URL"] = self.server.base
        self.addCleanup(self.s.env.__setitem__, "CORVANE_RELEASES_URL", "http://127.0.0.1:9")
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nCheckForUpdates=%d\n" % (1 if check_at_start else 0))
        self.s.launch()

    def check_from_menu(self):
        app = self.s.accessible_app()
        items = [n for role, name, n in self.s.accessible_nodes(app)
                 if role == "menu item" and name.startswith("Check for Updates")]
        self.assertTrue(items, "no update menu item")
        items[0].queryAction().doAction(0)

    def boxes(self):
        return [line for line in self.s.spoken() if line.startswith("BOX ")]

    def test_same_release_is_up_to_date(self):
        self.start("1.0.0", check_at_start=False)
        self.check_from_menu()
        self.assertTrue(self.s.wait_spoken("Checking for updates", timeout=10), self.s.spoken())
        text = "No updates available. You are running the latest version."
        self.assertTrue(wait_until(lambda: "BOX Check for Updates: " + text in self.boxes(), timeout=20),
                        self.s.spoken())
        self.assertTrue(self.s.wait_spoken("SPEAK 1 " + text), self.s.spoken())
        self.focus_window("^Check for Updates$")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: not self.visible("^Check for Updates$"), timeout=10))
        self.assertEqual(self.server.paths, [LIST_PATH])

    def test_newer_release_is_offered_and_a_failed_download_is_reported(self):
        self.start("9.9.9", check_at_start=False)
        self.check_from_menu()
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Update available. 9.9.9", timeout=20), self.s.spoken())
        offer = wait_until(lambda: [b for b in self.boxes() if b.startswith("BOX Update Available: ")], timeout=10)
        self.assertTrue(offer, self.s.spoken())
        self.assertIn("Latest version: 9.9.9", offer[0])
        self.assertIn("Current version: 1.0.0", offer[0])

        # Yes: the build tree is an installed copy, so the package is fetched.
        self.focus_window("^Update Available$")
        self.keys("Return")
        failed = wait_until(lambda: [b for b in self.boxes() if b.startswith("BOX Error: ")], timeout=20)
        self.assertEqual(failed, ["BOX Error: Failed to download update."], self.s.spoken())
        self.assertEqual(self.server.paths, [LIST_PATH, "/download/corvane_9.9.9_amd64.deb"])
        self.focus_window("^Error$")
        self.keys("Return")
        self.assertTrue(wait_until(lambda: not self.visible("^Error$"), timeout=10))
        self.assertFalse(self.visible("^Downloading Update$"))
        self.assertIsNone(self.s.players[0].poll(), "the player keeps running")

    def test_start_up_check_speaks_only_of_a_newer_release(self):
        self.start("9.9.9", check_at_start=True)
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Update available. 9.9.9", timeout=30), self.s.spoken())
        self.focus_window("^Update Available$")
        self.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.visible("^Update Available$"), timeout=10))
        self.assertEqual(self.server.paths, [LIST_PATH], "No means nothing is downloaded")

        self.s.new_profile()
        self.server.close()
        self.start("1.0.0", check_at_start=True)
        self.assertTrue(wait_until(lambda: self.server.paths == [LIST_PATH], timeout=30))
        # The answer has arrived; give the window a moment to (not) speak.
        self.assertFalse(wait_until(lambda: any("Update" in line for line in self.s.spoken()), timeout=3),
                         self.s.spoken())


if __name__ == "__main__":
    unittest.main()
