"""The Internet Radio dialog against a station directory on 127.0.0.1: a
search lists stations a screen reader can read, Enter plays one, Ctrl+D keeps
it once, and favourites survive a restart and an export/import round trip."""
import json
import os
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

from harness import PlayerTestCase, wait_until
from media import make_tone
from radio import RadioServer


class Directory:
    """Answers the station directory's search, country and click requests."""

    def __init__(self, stream_url):
        self.requests = []
        directory = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                directory.requests.append(self.path)
                url = urlparse(self.path)
                if url.path == "/json/stations/search":
                    name = parse_qs(url.query).get("name", [""])[0]
                    body = [
                        {"name": "Caf\u00e9 " + name.title(), "url": stream_url, "url_resolved": stream_url,
                         "country": "France", "codec": "MP3", "bitrate": 64, "stationuuid": "uuid-1"},
                        {"name": "Second " + name.title(), "url": stream_url + "2", "url_resolved": "",
                         "country": "", "codec": "MP3", "bitrate": 0, "stationuuid": "uuid-2"},
                    ]
                elif url.path == "/json/countries":
                    body = [{"name": "Germany", "stationcount": 10}, {"name": "France", "stationcount": 5}]
                else:
                    body = {"ok": True}
                data = json.dumps(body).encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class RadioDialogTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Speech]\nTrackChange=1\n")
        self.radio = RadioServer(make_tone(os.path.join(self.s.media, "loop.mp3"), 6))
        self.addCleanup(self.radio.close)
        self.directory = Directory(self.radio.url)
        self.addCleanup(self.directory.close)
        self.s.env["CORVANE_RADIOBROWSER_URL"] = self.directory.url
        self.addCleanup(self.s.env.pop, "CORVANE_RADIOBROWSER_URL", None)

    def said(self, text, timeout=10):
        self.assertTrue(self.s.wait_spoken("SPEAK 1 " + text, timeout=timeout), self.s.spoken())

    def list_items(self, name):
        app = self.s.accessible_app()
        for role, node_name, node in self.s.accessible_nodes(app):
            if role in ("list", "list box", "table", "tree table") and node_name == name:
                return [n for r, n, _ in self.s.accessible_nodes(node)[1:] if n]
        return None

    def open_radio(self):
        self.s.key("ctrl+r")
        self.focus_window("^Internet Radio$")

    def test_search_play_keep_restart_and_round_trip(self):
        player = self.s.launch()
        self.open_radio()
        self.keys("ctrl+Tab", "Tab", "type:jazz", "Return")
        self.said("Found 2 stations")
        names = wait_until(lambda: self.list_items("Stations:"), timeout=10)
        self.assertEqual(names, ["Caf\u00e9 Jazz (France) [64k]", "Second Jazz"])
        search = [r for r in self.directory.requests if r.startswith("/json/stations/search")]
        self.assertEqual(search, ["/json/stations/search?limit=100&hidebroken=true&name=jazz"])

        self.keys("Return")
        self.said("Band - First Song", timeout=15)
        self.assertTrue(wait_until(lambda: "/json/url/uuid-1" in self.directory.requests, timeout=5),
                        self.directory.requests)
        self.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.visible("^Internet Radio$"), timeout=10))

        self.s.key("ctrl+d")
        self.focus_window("^Add Radio Station$")
        self.keys("type:Local FM", "Return")
        self.said("Station added")
        self.s.key("ctrl+d")
        self.said("Stream already in favorites")

        player.terminate()
        self.assertEqual(player.wait(timeout=10), 0)
        self.s.launch()
        self.open_radio()
        self.assertEqual(wait_until(lambda: self.list_items("Favorites"), timeout=10), ["Local FM"])

        exported = os.path.join(self.s.media, "mine.m3u")
        self.keys("alt+e")
        self.focus_window("^Export")
        self.keys("ctrl+a", "type:" + exported, "Return")
        self.said("Exported 1 stations")
        self.focus_window("^Internet Radio$")
        self.keys("Delete")
        self.said("Station removed")
        self.assertEqual(wait_until(lambda: self.list_items("Favorites") == [], timeout=10), True)
        self.keys("alt+i")
        self.focus_window("^Import")
        self.keys("type:" + exported)
        time.sleep(0.5)
        self.keys("Return")
        self.said("Imported 1 stations")
        self.assertEqual(wait_until(lambda: self.list_items("Favorites"), timeout=10), ["Local FM"])
        with open(exported, "rb") as f:
            self.assertEqual(f.read(), b"\xef\xbb\xbf#EXTM3U\r\n#EXTINF:-1,Local FM\r\n" +
                             self.radio.url.encode() + b"\r\n")


if __name__ == "__main__":
    unittest.main()
