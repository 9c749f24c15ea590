"""Signed updates through the real program: a release server over TLS (its
own certificate authority) offers 9.9.9 and the user answers Yes. Only a file
signed with the build's key is installed, and for an installed copy only a
package of this program at the offered version, handed to a fake pkexec that
records its arguments. Every refusal is spoken and shown, leaves the
program's folder byte for byte as it was and leaves no temporary file."""
import hashlib
import os
import shutil
import signal
import sys
import unittest

from harness import CORVANE, PlayerTestCase, wait_until
from release_server import (LIST_PATH, SIGNING_KEY, PlainServer, ReleaseServer, certificates, check_from_menu,
                            make_key, package, portable_archive, restore_env, sign)

if not SIGNING_KEY:
    print("skipped: the program was not built with a test signing key (configure with -DCORVANE_UPDATE_TEST_KEY=ON)")
    sys.exit(77)

NOT_VERIFIED = "The update could not be verified. Nothing was installed."
ARCHIVE = "Corvane-9.9.9-linux-x86_64.tar.gz"
PACKAGE = "corvane_9.9.9_amd64.deb"
FAKE_PKEXEC = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_PKEXEC_LOG"
exit "${FAKE_PKEXEC_STATUS:-0}"
"""


def snapshot(folder):
    """Every file and folder under `folder` with the SHA-256 of its bytes."""
    found = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(base, d), folder) + "/"] = ""
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def pids_running(program):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


class SignedUpdateTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        self.temp = os.path.join(self.s.home, "temp")
        os.makedirs(self.temp)
        bin_folder = os.path.join(self.s.home, "bin")
        os.makedirs(bin_folder)
        with open(os.path.join(bin_folder, "pkexec"), "w") as f:
            f.write(FAKE_PKEXEC)
        os.chmod(os.path.join(bin_folder, "pkexec"), 0o755)
        self.pkexec_log = os.path.join(self.s.home, "pkexec.log")
        saved = {k: self.s.env.get(k) for k in ("TMPDIR", "PATH", "CORVANE_TEST_CA_FILE", "CORVANE_RELEASES_URL",
                                                 "FAKE_PKEXEC_LOG", "FAKE_PKEXEC_STATUS")}
        self.addCleanup(restore_env, self.s.env, saved)
        self.s.env.update({"TMPDIR": self.temp, "PATH": bin_folder + ":" + self.s.env.get("PATH", "/usr/bin:/bin"),
                           "CORVANE_TEST_CA_FILE": certificates()[0], "FAKE_PKEXEC_LOG": self.pkexec_log})
        self.s.env.pop("FAKE_PKEXEC_STATUS", None)
        self.keys_folder = os.path.join(self.s.home, "keys")
        os.makedirs(self.keys_folder)

    def fresh_case(self):
        """A new profile and temporary folder for the next case of a table."""
        self.s.new_profile()
        self.temp = os.path.join(self.s.home, "temp")
        os.makedirs(self.temp)
        self.s.env["TMPDIR"] = self.temp
        self.pkexec_log = os.path.join(self.s.home, "pkexec.log")
        self.s.env["FAKE_PKEXEC_LOG"] = self.pkexec_log

    def program_copy(self, installed):
        """The program in a folder of its own: a portable copy keeps its
        settings there, an installed one is marked by installed.txt."""
        folder = os.path.join(self.s.home, "Corvane 'copy'")
        os.makedirs(folder)
        program = os.path.join(folder, "corvane")
        shutil.copy2(CORVANE, program)
        settings = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane") if installed else folder
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nCheckForUpdates=0\n")
        if installed:
            with open(os.path.join(folder, "installed.txt"), "w") as f:
                f.write("")
        self.addCleanup(self.end_restarted, program)
        return folder, program

    def end_restarted(self, program):
        for pid in pids_running(program):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def serve(self, files, redirects=None, list_body=None):
        server = ReleaseServer("9.9.9", files, redirects=redirects, list_body=list_body)
        self.addCleanup(server.close)
        self.s.env["CORVANE_RELEASES_URL"] = server.base
        return server

    def boxes(self):
        return [line for line in self.s.spoken() if line.startswith("BOX ")]

    def answer_yes(self, folder=None):
        """Waits for the offer and takes it; returns the program's folder as
        it was just before (a portable copy keeps its settings and database
        there, which the program itself writes while it starts)."""
        check_from_menu(self.s)
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Update available. 9.9.9", timeout=20), self.s.spoken())
        before = snapshot(folder) if folder else None
        self.focus_window("^Update Available$")
        self.keys("Return")
        return before

    def assert_refused(self, player, message, folder, before, server):
        box = "BOX Error: " + message
        self.assertTrue(wait_until(lambda: box in self.boxes(), timeout=20), self.s.spoken())
        self.assertTrue(self.s.wait_spoken("SPEAK 1 " + message, timeout=5), self.s.spoken())
        self.assertIsNone(player.poll(), "the player keeps running")
        self.assertEqual(snapshot(folder), before, "the program's folder changed")
        self.assertEqual(os.listdir(self.temp), [], "a temporary file was left behind")
        self.assertFalse(os.path.exists(self.pkexec_log), "the package manager was called")
        self.focus_window("^Error$")
        self.keys("Return")

    def test_a_portable_copy_takes_only_a_file_signed_with_the_release_key(self):
        archive = portable_archive(b"#!/bin/sh\npwd > updated.txt\n")
        signed = sign({ARCHIVE: archive})
        other = sign({ARCHIVE: archive}, key=make_key(self.keys_folder))
        tampered = dict(signed)
        tampered[ARCHIVE] = archive[:-10] + bytes(10)
        plain = PlainServer()
        self.addCleanup(plain.close)
        cases = [
            ("unsigned", {ARCHIVE: archive}, None, NOT_VERIFIED),
            ("signed by another key", other, None, NOT_VERIFIED),
            ("tampered after signing", tampered, None, NOT_VERIFIED),
            ("sent from TLS to plain HTTP", {k: v for k, v in signed.items() if k != ARCHIVE},
             {ARCHIVE: plain.base + "/download/" + ARCHIVE}, "Failed to download update."),
        ]
        for name, files, redirects, message in cases:
            with self.subTest(name):
                self.fresh_case()
                folder, program = self.program_copy(installed=False)
                server = self.serve(files, redirects)
                player = self.s.launch(program=program)
                before = self.answer_yes(folder)
                self.assert_refused(player, message, folder, before, server)
                self.assertIn("/download/" + ARCHIVE, server.paths)
        self.assertEqual(plain.paths, [], "nothing was asked for in the clear")

    def test_an_installed_copy_hands_only_this_programs_signed_package_to_apt(self):
        made = os.path.join(self.s.home, "packages")
        os.makedirs(made)
        good = sign({PACKAGE: package(made, "corvane", "9.9.9")})
        stranger = sign({PACKAGE: package(made, "corvane-tools", "9.9.9")})
        older = sign({PACKAGE: package(made, "corvane", "9.9.8")})
        for name, files in (("another program's package", stranger), ("an older version", older)):
            with self.subTest(name):
                self.fresh_case()
                folder, program = self.program_copy(installed=True)
                server = self.serve(files)
                player = self.s.launch(program=program)
                before = self.answer_yes(folder)
                self.assert_refused(player, NOT_VERIFIED, folder, before, server)

        with self.subTest("apt-get fails"):
            self.fresh_case()
            self.s.env["FAKE_PKEXEC_STATUS"] = "100"
            folder, program = self.program_copy(installed=True)
            self.serve(good)
            player = self.s.launch(program=program)
            self.answer_yes()
            message = "The update could not be installed: apt-get ended with status 100."
            self.assertTrue(wait_until(lambda: "BOX Update Error: " + message in self.boxes(), timeout=20),
                            self.s.spoken())
            self.assertTrue(self.s.wait_spoken("SPEAK 1 " + message, timeout=5), self.s.spoken())
            self.assertIsNone(player.poll(), "the player keeps running")
            self.assertEqual(os.listdir(self.temp), [])
            self.s.env.pop("FAKE_PKEXEC_STATUS")

        with self.subTest("signed package of this program"):
            self.fresh_case()
            folder, program = self.program_copy(installed=True)
            self.serve(good)
            player = self.s.launch(program=program)
            self.answer_yes()
            self.assertTrue(self.s.wait_spoken("SPEAK 1 Installing the update...", timeout=20), self.s.spoken())
            self.assertTrue(wait_until(lambda: os.path.exists(self.pkexec_log), timeout=20), self.s.spoken())
            with open(self.pkexec_log) as f:
                args = f.read().splitlines()
            self.assertEqual(args[:5], ["apt-get", "install", "-y", "--no-remove", args[-1]])
            self.assertEqual(len(args), 5, args)
            self.assertTrue(args[-1].startswith(self.temp + "/corvane-update-") and args[-1].endswith(".deb"), args)
            done = "The update was installed. Corvane restarts."
            self.assertTrue(wait_until(lambda: "BOX Update: " + done in self.boxes(), timeout=20), self.s.spoken())
            self.assertTrue(self.s.wait_spoken("SPEAK 1 " + done, timeout=5), self.s.spoken())
            self.assertIsNone(player.poll(), "the program waits for the message to be read")
            self.focus_window("^Update$")
            self.keys("Return")
            self.assertTrue(wait_until(lambda: player.poll() is not None, timeout=30), "the player did not close")
            restarted = wait_until(lambda: [p for p in pids_running(program) if p != player.pid], timeout=30)
            self.assertTrue(restarted, "the program was not started again")
            self.assertTrue(wait_until(lambda: os.listdir(self.temp) == [], timeout=10), os.listdir(self.temp))

    def test_a_hostile_release_list_is_not_read(self):
        nested = b"[" * (4 << 20) + b"]" * (4 << 20)
        oversized = b"[" + b" " * (9 << 20) + b"]"
        for name, body in (("deeply nested", nested), ("larger than a release list", oversized)):
            with self.subTest(name):
                self.fresh_case()
                folder, program = self.program_copy(installed=False)
                server = self.serve({}, list_body=body)
                player = self.s.launch(program=program)
                check_from_menu(self.s)
                box = "BOX Check for Updates: The release list could not be read."
                self.assertTrue(wait_until(lambda: box in self.boxes(), timeout=20), self.s.spoken())
                self.assertEqual(server.paths, [LIST_PATH])
                self.assertIsNone(player.poll(), "the player keeps running")
                self.focus_window("^Check for Updates$")
                self.keys("Return")


if __name__ == "__main__":
    unittest.main()
