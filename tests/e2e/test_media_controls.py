"""The desktop's media controls (MPRIS on the session bus), driven with
playerctl and gdbus the way a desktop's media keys and applets drive them."""

import os
import subprocess
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone

PLAYER = "org.mpris.MediaPlayer2.corvane"


class MediaControlsTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Speech]\nTrackChange=1\n")
        self.monitor = None

    def tearDown(self):
        if self.monitor and self.monitor.poll() is None:
            self.monitor.kill()
            self.monitor.wait()
        super().tearDown()

    def ctl(self, *args):
        r = subprocess.run(["playerctl", "--player=corvane", *args], env=self.s.env,
                           capture_output=True, text=True, timeout=30)
        return r.stdout.strip() if r.returncode == 0 else None

    def said(self, text, timeout=15):
        return self.s.wait_spoken("SPEAK 1 " + text, timeout=timeout)

    def start_monitor(self):
        path = os.path.join(self.s.home, "bus-monitor.txt")
        out = open(path, "w")
        self.monitor = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", PLAYER,
                                         "--object-path", "/org/mpris/MediaPlayer2"],
                                        env=self.s.env, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.monitor_path = path
        # gdbus prints a line once it watches the name's owner.
        self.assertTrue(wait_until(lambda: os.path.getsize(path) > 0, timeout=15), "gdbus monitor did not start")

    def monitored(self):
        with open(self.monitor_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def launch_with_two_tracks(self):
        first = make_tone(os.path.join(self.s.media, "first.mp3"), seconds=30, freq=440,
                          title="First Song", artist="Band A")
        second = make_tone(os.path.join(self.s.media, "second.mp3"), seconds=30, freq=660,
                           title="Second Song", artist="Band B")
        self.s.launch(first, second)
        self.assertTrue(self.said("Band A - First Song"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.ctl("status") == "Playing", timeout=20),
                        "no player on the bus: %r" % self.ctl("status"))

    def test_transport_seek_and_metadata_from_the_bus(self):
        self.launch_with_two_tracks()
        self.assertEqual(self.ctl("metadata", "xesam:title"), "First Song")
        self.assertEqual(self.ctl("metadata", "xesam:artist"), "Band A")
        self.assertAlmostEqual(int(self.ctl("metadata", "mpris:length")), 30_000_000, delta=200_000)
        self.assertTrue(self.ctl("metadata", "xesam:url").endswith("/first.mp3"))
        self.start_monitor()

        # Play/Pause as a desktop's media key sends it: the player pauses and
        # the change is announced on the bus.
        self.assertIsNotNone(self.ctl("play-pause"))
        self.assertTrue(wait_until(lambda: "'PlaybackStatus': <'Paused'>" in self.monitored(), timeout=15),
                        self.monitored())
        self.assertEqual(self.ctl("status"), "Paused")
        # Pause again has no effect (no second rewind); Play resumes.
        self.assertIsNotNone(self.ctl("pause"))
        self.assertIsNotNone(self.ctl("play"))
        self.assertTrue(wait_until(lambda: self.ctl("status") == "Playing", timeout=15))

        # Seek forward 10 s: the player says where it landed and the bus
        # hears Seeked.
        before = float(self.ctl("position"))
        self.assertIsNotNone(self.ctl("position", "10+"))
        self.assertTrue(wait_until(lambda: float(self.ctl("position") or 0) >= before + 9, timeout=15))
        self.assertTrue(self.said("0:1"), self.s.spoken())
        self.assertTrue(wait_until(lambda: "Player.Seeked" in self.monitored(), timeout=15), self.monitored())

        # Next: the track change is spoken as with the B key, and the
        # metadata follows.
        self.assertIsNotNone(self.ctl("next"))
        self.assertTrue(self.said("Band B - Second Song"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.ctl("metadata", "xesam:title") == "Second Song", timeout=15))
        self.assertTrue(wait_until(lambda: "Second Song" in self.monitored(), timeout=15))

    def test_open_uri_repeat_shuffle_volume_and_rate(self):
        self.launch_with_two_tracks()
        third = make_tone(os.path.join(self.s.media, "third song.mp3"), seconds=10, freq=550,
                          title="Third Song", artist="Band C")
        self.assertIsNotNone(self.ctl("open", "file://" + third.replace(" ", "%20")))
        self.assertTrue(self.said("Band C - Third Song"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.ctl("metadata", "xesam:title") == "Third Song", timeout=15))

        # An address the player cannot take is refused, not played.
        r = subprocess.run(["gdbus", "call", "--session", "--dest", PLAYER, "--object-path",
                            "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.OpenUri",
                            "smb://host/share/a.mp3"], env=self.s.env, capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("InvalidArgs", r.stderr)

        self.assertIsNotNone(self.ctl("loop", "Track"))
        self.assertTrue(self.said("Repeat track"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.ctl("loop") == "Track", timeout=15))
        self.assertIsNotNone(self.ctl("shuffle", "On"))
        self.assertTrue(self.said("Shuffle on"), self.s.spoken())
        self.assertIsNotNone(self.ctl("volume", "0.5"))
        self.assertTrue(self.said("Volume 50%"), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.ctl("volume") == "0.500000", timeout=15), self.ctl("volume"))

        # Rate is the tempo, within its limits.
        call = ["gdbus", "call", "--session", "--dest", PLAYER, "--object-path", "/org/mpris/MediaPlayer2",
                "--method", "org.freedesktop.DBus.Properties."]
        r = subprocess.run(call[:-1] + [call[-1] + "Set", "org.mpris.MediaPlayer2.Player", "Rate", "<1.5>"],
                           env=self.s.env, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(self.said("Tempo"), self.s.spoken())

        def prop(name):
            r = subprocess.run(call[:-1] + [call[-1] + "Get", "org.mpris.MediaPlayer2.Player", name],
                               env=self.s.env, capture_output=True, text=True)
            return r.stdout.strip()
        self.assertTrue(wait_until(lambda: prop("Rate") == "(<1.5>,)", timeout=15), prop("Rate"))
        self.assertEqual(prop("MaximumRate"), "(<3.0>,)")
        self.assertEqual(prop("MinimumRate"), "(<0.25>,)")

        # The root interface names the player and its desktop entry.
        def root(name):
            r = subprocess.run(call[:-1] + [call[-1] + "Get", "org.mpris.MediaPlayer2", name],
                               env=self.s.env, capture_output=True, text=True)
            return r.stdout.strip()
        self.assertEqual(root("Identity"), "(<'Corvane'>,)")
        self.assertEqual(root("DesktopEntry"), "(<'corvane'>,)")
        self.assertIn("'audio/mpeg'", root("SupportedMimeTypes"))

    def test_quit_from_the_bus_closes_the_player_as_exit_does(self):
        self.launch_with_two_tracks()
        player = self.s.players[-1]
        self.assertIsNotNone(self.ctl("--no-messages", "status"))
        subprocess.run(["gdbus", "call", "--session", "--dest", PLAYER, "--object-path", "/org/mpris/MediaPlayer2",
                        "--method", "org.mpris.MediaPlayer2.Quit"], env=self.s.env, capture_output=True)
        self.assertTrue(wait_until(lambda: player.poll() is not None, timeout=20))
        self.assertEqual(player.returncode, 0)
        ini = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini")
        with open(ini, encoding="utf-8") as f:
            self.assertIn("first.mp3", f.read())

    def test_a_second_copy_takes_a_name_of_its_own(self):
        with open(os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini"), "a",
                  encoding="utf-8") as f:
            f.write("[Playback]\nAllowMultipleInstances=1\n")
        self.launch_with_two_tracks()
        second = self.s.launch(wait_window=False)
        expected = {"corvane", "corvane.instance%d" % second.pid}

        def names():
            r = subprocess.run(["playerctl", "--list-all"], env=self.s.env, capture_output=True, text=True)
            return set(r.stdout.split())
        self.assertTrue(wait_until(lambda: names() == expected, timeout=20), names())
        # The first copy still answers to the plain name.
        self.assertEqual(self.ctl("metadata", "xesam:title"), "First Song")


if __name__ == "__main__":
    unittest.main()
