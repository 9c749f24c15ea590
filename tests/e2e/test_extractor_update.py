"""The extractor's self-update in the real program, against a release host
over TLS (its own certificate authority): a few seconds after start the
latest release is asked for; its file replaces the per-user copy only when
it matches the SHA-256 list the release publishes; an extractor installed
elsewhere is left alone and nothing is asked for; with the YouTube option
off nothing is asked for either. Each outcome is written to the log."""
import hashlib
import os
import platform
import sys
import time
import unittest

from harness import PlayerTestCase, wait_until
from release_server import SIGNING_KEY, RoutesServer, certificates, restore_env

if not SIGNING_KEY:
    print("skipped: the program was not built for the tests (configure with -DCORVANE_UPDATE_TEST_KEY=ON)")
    sys.exit(77)

RELEASE_PATH = "/repos/yt-dlp/yt-dlp/releases/latest"
DOWNLOADS = "/yt-dlp/yt-dlp/releases/latest/download/"
ASSET = {"x86_64": "yt-dlp_linux", "aarch64": "yt-dlp_linux_aarch64"}.get(platform.machine(), "yt-dlp")
NEW_EXTRACTOR = b"#!/bin/sh\necho 2099.01.01\n"


def routes(sums_for):
    return {
        RELEASE_PATH: b'{"tag_name":"2099.01.01","name":"yt-dlp 2099.01.01"}',
        DOWNLOADS + "SHA2-256SUMS": ("%s  %s\n" % (hashlib.sha256(sums_for).hexdigest(), ASSET)).encode(),
        DOWNLOADS + ASSET: NEW_EXTRACTOR,
    }


class ExtractorUpdateTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        saved = {k: self.s.env.get(k) for k in ("PATH", "CORVANE_EXTRACTOR_RELEASES_URL", "CORVANE_TEST_CA_FILE")}
        self.addCleanup(restore_env, self.s.env, saved)
        # An extractor the machine may have on PATH is not part of this test.
        path = [d for d in self.s.env.get("PATH", "/usr/bin:/bin").split(":")
                if d and not os.access(os.path.join(d, "yt-dlp"), os.X_OK)]
        self.s.env["PATH"] = ":".join(path)
        self.s.env["CORVANE_TEST_CA_FILE"] = certificates()[0]

    def start(self, served, settings="", extra_path=None):
        self.s.new_profile()
        server = RoutesServer(served)
        self.addCleanup(server.close)
        self.s.env["CORVANE_EXTRACTOR_RELEASES_URL"] = server.base
        if extra_path:
            self.s.env["PATH"] = extra_path + ":" + self.s.env["PATH"]
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nCheckForUpdates=0\n" + settings)
        self.per_user = os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane", "yt-dlp")
        self.log = os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane", "corvane.log")
        self.player = self.s.launch()
        return server

    def logged(self, text, timeout=20):
        def found():
            try:
                with open(self.log, encoding="utf-8", errors="replace") as f:
                    return any("[EXTRACTOR]" in line and text in line for line in f)
            except FileNotFoundError:
                return False
        return wait_until(found, timeout=timeout)

    def test_a_matching_checksum_replaces_and_anything_else_keeps(self):
        with self.subTest("matching checksum"):
            server = self.start(routes(NEW_EXTRACTOR))
            self.assertTrue(self.logged("Updated to 2099.01.01"), server.paths)
            with open(self.per_user, "rb") as f:
                self.assertEqual(f.read(), NEW_EXTRACTOR)
            self.assertTrue(os.access(self.per_user, os.X_OK))
            self.assertEqual(server.paths, [RELEASE_PATH, DOWNLOADS + "SHA2-256SUMS", DOWNLOADS + ASSET])

        with self.subTest("wrong checksum"):
            server = self.start(routes(b"some other file"))
            self.assertTrue(self.logged("does not match its published SHA-256"), server.paths)
            self.assertFalse(os.path.exists(self.per_user))
            self.assertEqual(os.listdir(os.path.dirname(self.per_user)), ["corvane.log"])

        with self.subTest("no checksum published"):
            served = routes(NEW_EXTRACTOR)
            del served[DOWNLOADS + "SHA2-256SUMS"]
            server = self.start(served)
            self.assertTrue(self.logged("publishes no SHA-256"), server.paths)
            self.assertFalse(os.path.exists(self.per_user))
            self.assertNotIn(DOWNLOADS + ASSET, server.paths)

    def test_an_extractor_installed_elsewhere_or_the_option_off_asks_nothing(self):
        system = os.path.join(self.s.root, "system-bin")
        os.makedirs(system, exist_ok=True)
        installed = os.path.join(system, "yt-dlp")
        with open(installed, "wb") as f:
            f.write(b"#!/bin/sh\necho 2020.01.01\n")
        os.chmod(installed, 0o755)
        with self.subTest("an extractor on PATH"):
            server = self.start(routes(NEW_EXTRACTOR), extra_path=system)
            self.assertTrue(self.logged("Not updated: the extractor in use, %s, is not the per-user copy" % installed))
            self.assertEqual(server.paths, [])
            with open(installed, "rb") as f:
                self.assertEqual(f.read(), b"#!/bin/sh\necho 2020.01.01\n")
            self.assertFalse(os.path.exists(self.per_user))
            self.s.env["PATH"] = self.s.env["PATH"].split(":", 1)[1]

        with self.subTest("the option off"):
            server = self.start(routes(NEW_EXTRACTOR), settings="[YouTube]\nAutoUpdateExtractor=0\n")
            self.assertTrue(self.logged("Automatic update is off"))
            # Past the five-second delay and then some: still nothing asked.
            time.sleep(8)
            self.assertEqual(server.paths, [])
            self.assertFalse(os.path.exists(self.per_user))


if __name__ == "__main__":
    unittest.main()
