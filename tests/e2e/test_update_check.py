"""Help > Check for Updates against a local release API over TLS: a newer
release is offered (spoken and asked), the same release is "up to date", a
failed download is reported, the start-up check speaks only when there is
something new, a download can be cancelled from the progress dialog, and a
portable copy is replaced by the signed archive and started again."""
import os
import shutil
import sys
import unittest

from harness import CORVANE, PlayerTestCase, wait_until
from release_server import LIST_PATH, SIGNING_KEY, ReleaseServer, certificates, check_from_menu, portable_archive, sign

if not SIGNING_KEY:
    print("skipped: the program was not built with a test signing key (configure with -DCORVANE_UPDATE_TEST_KEY=ON)")
    sys.exit(77)


class UpdateCheckTest(PlayerTestCase):
    def start(self, tag, check_at_start, files=None, pace=0.0, program=None, settings_folder=None):
        self.server = ReleaseServer(tag, files, pace)
        self.addCleanup(self.server.close)
        self.s.env["CORVANE_RELEASES_URL"] = self.server.base
        self.s.env["CORVANE_TEST_CA_FILE"] = certificates()[0]
        self.addCleanup(self.s.env.__setitem__, "CORVANE_RELEASES_URL", "http://127.0.0.1:9")
        folder = settings_folder or os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nCheckForUpdates=%d\n" % (1 if check_at_start else 0))
        return self.s.launch(program=program)

    def boxes(self):
        return [line for line in self.s.spoken() if line.startswith("BOX ")]

    def test_same_release_is_up_to_date(self):
        self.start("1.0.0", check_at_start=False)
        check_from_menu(self.s)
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
        check_from_menu(self.s)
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


    def answer_yes_to_newer_release(self):
        check_from_menu(self.s)
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Update available. 9.9.9", timeout=20), self.s.spoken())
        self.focus_window("^Update Available$")
        self.keys("Return")

    def test_cancelling_the_download_says_nothing_and_leaves_nothing(self):
        temp = os.path.join(self.s.home, "temp")
        os.makedirs(temp)
        self.s.env["TMPDIR"] = temp
        self.addCleanup(self.s.env.pop, "TMPDIR", None)
        self.start("9.9.9", check_at_start=False, files={"corvane_9.9.9_amd64.deb": b"p" * 2000000}, pace=None)
        self.answer_yes_to_newer_release()
        self.focus_window("^Downloading Update$")
        app = self.s.accessible_app()
        nodes = wait_until(lambda: [(role, name) for role, name, n in self.s.accessible_nodes(app)
                                    if role == "label" and name.startswith("Downloading: ")], timeout=15)
        self.assertTrue(nodes, "the status line does not show the amount")
        self.assertIn(("progress bar", "Download progress"),
                      [(role, name) for role, name, n in self.s.accessible_nodes(app)])
        self.keys("Escape")
        self.assertTrue(wait_until(lambda: not self.visible("^Downloading Update$"), timeout=10))
        self.assertTrue(wait_until(lambda: not os.listdir(temp), timeout=10), os.listdir(temp))
        self.assertFalse(wait_until(self.boxes_after_offer, timeout=2), self.s.spoken())
        self.assertIsNone(self.s.players[0].poll(), "the player keeps running")

    def boxes_after_offer(self):
        return [b for b in self.boxes() if not b.startswith("BOX Update Available: ")]

    def test_portable_copy_is_replaced_and_started_again(self):
        folder = os.path.join(self.s.home, "Cor vane 'port' \"able\" $x")
        os.makedirs(folder)
        program = os.path.join(folder, "corvane")
        shutil.copy2(CORVANE, program)
        archive = portable_archive(b"#!/bin/sh\npwd > updated.txt\n")
        name = "Corvane-9.9.9-linux-x86_64.tar.gz"
        player = self.start("9.9.9", check_at_start=False, files=sign({name: archive}),
                            pace=0.4, program=program, settings_folder=folder)
        self.answer_yes_to_newer_release()
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Downloading: ", timeout=20), self.s.spoken())
        self.assertTrue(wait_until(lambda: player.poll() is not None, timeout=30), "the player did not close")
        marker = os.path.join(folder, "updated.txt")
        self.assertTrue(wait_until(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0, timeout=30),
                        os.listdir(folder))
        with open(marker, encoding="utf-8", errors="surrogateescape") as f:
            self.assertEqual(f.read(), folder + "\n")
        with open(program, "rb") as f:
            self.assertEqual(f.read(), b"#!/bin/sh\npwd > updated.txt\n")
        with open(os.path.join(folder, "Corvane.ini"), encoding="utf-8") as f:
            settings = f.read()
        self.assertIn("CheckForUpdates=0", settings)
        self.assertNotIn("from the archive", settings)
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(folder, "update.sh")), timeout=10))
        self.assertFalse(os.path.exists(os.path.join(folder, "update_temp")))


if __name__ == "__main__":
    unittest.main()
