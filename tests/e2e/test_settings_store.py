import glob
import os
import random
import signal
import time
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone


class SettingsStoreTest(PlayerTestCase):
    @property
    def folder(self):
        return os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")

    @property
    def ini(self):
        return os.path.join(self.folder, "Corvane.ini")

    def read_ini(self):
        with open(self.ini, "rb") as f:
            return f.read()

    def write_ini(self, data):
        os.makedirs(self.folder, exist_ok=True)
        with open(self.ini, "wb") as f:
            f.write(data)

    def test_a_damaged_or_huge_settings_file_is_kept_and_the_user_told_once(self):
        rng = random.Random(5)
        noise = bytes(rng.getrandbits(8) for _ in range(200000))
        huge = b"[Playback]\nVolume=40\n[Playlist]\n" + b"".join(
            b"Track%d=/music/a folder/a file %d.mp3\n" % (i, i) for i in range(520000))
        self.assertGreater(len(huge), 16 * 1024 * 1024)
        # (file content, words of the box)
        cases = [
            (noise, "The settings file was damaged"),
            (huge, "The settings file is larger than 16 MB"),
        ]
        for content, words in cases:
            with self.subTest(words=words):
                self.s.new_profile()
                self.write_ini(content)
                player = self.s.launch()
                self.assertTrue(self.s.wait_spoken("BOX Corvane: " + words, timeout=20), self.s.spoken())
                kept = glob.glob(self.ini + ".bad-*")
                self.assertEqual(len(kept), 1, os.listdir(self.folder))
                with open(kept[0], "rb") as f:
                    self.assertEqual(f.read(), content, "the copy is not the file as it was")
                self.s.key("Return")
                self.s.key("h")  # a settings change
                self.assertTrue(self.s.wait_spoken("Shuffle on"), self.s.spoken())
                self.s.key("alt+F4")
                self.assertEqual(player.wait(timeout=15), 0, self.s.output(player))
                rewritten = self.read_ini()
                self.assertLess(len(rewritten), 64 * 1024)
                self.assertIn(b"Shuffle=1", rewritten)

                # Told once: the next start has nothing to say.
                before = len([l for l in self.s.spoken() if l.startswith("BOX ")])
                player = self.s.launch()
                time.sleep(2)
                self.s.key("alt+F4")
                self.assertEqual(player.wait(timeout=15), 0, self.s.output(player))
                self.assertEqual(len([l for l in self.s.spoken() if l.startswith("BOX ")]), before, self.s.spoken())
                self.assertEqual(len(glob.glob(self.ini + ".bad-*")), 1)

    def test_the_queue_is_saved_while_the_program_runs(self):
        a = make_tone(os.path.join(self.s.media, "one.wav"), 30)
        b = make_tone(os.path.join(self.s.media, "two.wav"), 30)
        self.write_ini(b"[Playback]\nRememberState=1\n")
        player = self.s.launch(a, b)
        self.assertTrue(wait_until(lambda: os.path.exists(self.ini) and b"two.wav" in self.read_ini(), timeout=20),
                        "the queue was not written while the program ran")
        os.killpg(player.pid, signal.SIGKILL)  # a crash: no exit save
        player.wait()
        content = self.read_ini()
        self.assertIn(("Track0=" + a).encode(), content)
        self.assertIn(("Track1=" + b).encode(), content)
        self.assertEqual(glob.glob(self.ini + ".tmp-*"), [])

    def test_a_database_that_cannot_be_written_is_announced_and_commands_say_so(self):
        a = make_tone(os.path.join(self.s.media, "one.wav"), 30)
        os.makedirs(self.folder, exist_ok=True)
        with open(os.path.join(self.folder, "Corvane.db"), "wb") as f:
            f.write(b"this is not a database " * 100)
        player = self.s.launch(a)
        self.assertTrue(self.s.wait_spoken("The database cannot be written"), self.s.spoken())
        self.assertTrue(self.s.wait_spoken("one.wav") or True)
        self.s.key("m")
        self.assertTrue(self.s.wait_spoken("Bookmark could not be added"), self.s.spoken())
        self.s.key("m")
        self.assertTrue(wait_until(lambda: sum("Bookmark could not be added" in l for l in self.s.spoken()) == 2),
                        self.s.spoken())
        self.assertEqual(sum("The database cannot be written" in l for l in self.s.spoken()), 1, self.s.spoken())
        self.s.key("alt+F4")
        self.assertEqual(player.wait(timeout=15), 0, self.s.output(player))


if __name__ == "__main__":
    unittest.main()
