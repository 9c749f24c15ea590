"""The Podcasts dialog against a feed served on 127.0.0.1: a feed added by
URL is listed with its episodes, Enter plays one with the chapters of its
chapter file, and Download All saves the episodes into the podcast's folder."""
import json
import os
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import PlayerTestCase, wait_until
from media import make_tone

FEED = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"
     xmlns:podcast="https://podcastindex.org/namespace/1.0">
<channel>
  <title>Local Show</title>
  <item>
    <title><![CDATA[First Episode]]></title>
    <description>&lt;p&gt;Opening words&lt;/p&gt;</description>
    <enclosure url="{base}/audio/first.mp3" type="audio/mpeg"/>
    <pubDate>Tue, 10 Jun 2025 09:00:00 +0000</pubDate>
    <itunes:duration>0:40</itunes:duration>
    <podcast:chapters url="{base}/first.json" type="application/json+chapters"/>
  </item>
  <item>
    <title>Second Episode</title>
    <enclosure url="{base}/audio/second.mp3?token=1" type="audio/mpeg"/>
  </item>
</channel>
</rss>
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FeedServer:
    def __init__(self, media):
        self.files = {
            "/audio/first.mp3": read(make_tone(os.path.join(media, "first.mp3"), 40)),
            "/audio/second.mp3": read(make_tone(os.path.join(media, "second.mp3"), 5, freq=660)),
            "/first.json": json.dumps({"version": "1.2.0", "chapters": [
                {"startTime": 0, "title": "Opening"}, {"startTime": 20, "title": "Main Topic"}]}).encode(),
        }
        self.requests = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                path = self.path.split("?")[0]
                if path == "/feed.xml":
                    body = FEED.format(base=server.url).encode()
                elif path in server.files:
                    body = server.files[path]
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class PodcastsTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        self.downloads = os.path.join(self.s.media, "Downloads")
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Movement]\nSeek1s=0\nSeek5s=1\nSeek1m=0\nChapterSeek=1\nCurrentSeek=1\n"
                    "[Downloads]\nPath=%s\nOrganizeByFeed=1\n" % self.downloads)
        self.feeds = FeedServer(self.s.media)
        self.addCleanup(self.feeds.close)

    def said(self, text, timeout=15):
        self.assertTrue(self.s.wait_spoken("SPEAK 1 " + text, timeout=timeout), self.s.spoken())

    def list_items(self, name):
        app = self.s.accessible_app()
        for role, node_name, node in self.s.accessible_nodes(app):
            if role in ("list", "list box", "table", "tree table") and node_name == name:
                return [n for r, n, _ in self.s.accessible_nodes(node)[1:] if n]
        return None

    def open_podcasts(self):
        self.s.key("ctrl+shift+p")
        self.focus_window("^Podcasts$")

    def test_add_list_play_chapters_and_download(self):
        self.s.launch()
        self.open_podcasts()

        # Add URL is on the Search page.
        self.keys("ctrl+Tab", "alt+a")
        self.focus_window("^Add Podcast$")
        self.keys("type:  " + self.feeds.url + "/feed.xml", "Return")
        self.said("Fetching feed")
        self.said("Podcast added")
        self.focus_window("^Podcasts$")

        self.keys("ctrl+shift+Tab", "alt+s")
        self.assertEqual(wait_until(lambda: self.list_items("Subscriptions:"), timeout=10), ["Local Show"])
        self.keys("Return")
        self.said("Loading episodes")
        self.said("2 episodes")
        self.assertEqual(wait_until(lambda: self.list_items("Episodes:"), timeout=10),
                         ["First Episode (10 Jun 2025) - Opening words", "Second Episode"])

        # Enter plays the selected episode, with the chapters of its chapter file.
        self.keys("Return")
        self.said("Playing")
        self.assertTrue(wait_until(lambda: "/first.json" in self.feeds.requests, timeout=10), (self.feeds.requests, self.s.spoken()))
        self.assertTrue(wait_until(lambda: "/audio/first.mp3" in self.feeds.requests, timeout=10),
                        self.feeds.requests)
        self.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.visible("^Podcasts$"), timeout=10))
        self.focus_window("^Corvane")
        for _ in range(4):
            self.s.key("period")
            if self.s.wait_spoken("SPEAK 1 1 chapter", timeout=3):
                break
        self.said("1 chapter")
        self.s.key("Right")
        self.said("Chapter 2: Main Topic")

        # Download All puts both episodes into the podcast's own folder.
        self.open_podcasts()
        self.keys("alt+s", "Return")
        self.assertTrue(wait_until(lambda: self.s.spoken().count("SPEAK 1 2 episodes") == 2, timeout=15),
                        self.s.spoken())
        self.keys("alt+a")
        self.said("Downloading 2 episodes")
        self.said("2 downloads complete", timeout=30)
        folder = os.path.join(self.downloads, "Local Show")
        self.assertEqual(sorted(os.listdir(folder)), ["First Episode.mp3", "Second Episode.mp3"])
        with open(os.path.join(folder, "Second Episode.mp3"), "rb") as f:
            self.assertEqual(f.read(), self.feeds.files["/audio/second.mp3"])
        self.keys("alt+p")
        self.said("No downloads running")
        self.keys("alt+a")
        self.said("All selected episodes already downloaded")


if __name__ == "__main__":
    unittest.main()
