"""The release as users get it: the .deb built, checked by Debian's and
freedesktop's validators, unpacked and run; the portable archive run from a
folder whose path has spaces; the manuals well-formed and complete."""
import os
import re
import shutil
import signal
import subprocess
import tarfile
import tempfile
import unittest

from harness import CORVANE, PlayerTestCase, wait_until

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(CORVANE)


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


def readme_keys():
    """The first column of the README's keyboard tables."""
    keys = []
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        section = f.read().split("## Keyboard reference", 1)[1].split("\n## ", 1)[0]
    for line in section.splitlines():
        m = re.match(r"^\| ([^|]+?) \| [^|]+ \|$", line.rstrip())
        if m and m.group(1) not in ("Key", "---"):
            keys.append(m.group(1))
    return keys


class PackageTest(PlayerTestCase):
    def assert_plays_demo_and_answers(self):
        """The demo tune it ships plays; a key gets a spoken answer."""
        wid = self.s.find_windows()[0]
        self.assertTrue(wait_until(lambda: "demo" in self.s.window_title(wid), timeout=20),
                        self.s.window_title(wid))
        self.s.key("ctrl+shift+t", wid=wid)
        self.assertTrue(wait_until(lambda: [l for l in self.s.spoken() if re.match(r"SPEAK 1 \d+:\d\d$", l)],
                                   timeout=10), self.s.spoken())
        self.assertFalse([l for l in self.s.spoken() if l.startswith("BOX ")], self.s.spoken())

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.out = tempfile.mkdtemp(prefix="corvane-package-")
        built = run("ninja", "-C", BUILD, "corvane", "corvane_changelog", "corvane_manpage", "portable")
        if built.returncode != 0:
            raise AssertionError(built.stdout + built.stderr)
        made = run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.out)
        if made.returncode != 0:
            raise AssertionError(made.stdout + made.stderr)
        debs = [f for f in os.listdir(cls.out) if f.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError(os.listdir(cls.out))
        cls.deb = os.path.join(cls.out, debs[0])
        cls.root = os.path.join(cls.out, "root")
        unpacked = run("dpkg", "-x", cls.deb, cls.root)
        if unpacked.returncode != 0:
            raise AssertionError(unpacked.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)
        super().tearDownClass()

    def test_package_declares_its_libraries_and_passes_the_validators(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        for library in ("libavformat", "libwxgtk3.2", "libsqlite3", "libfluidsynth"):
            self.assertIn(library, depends)
        share = os.path.join(self.root, "usr", "share")
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            self.assertTrue(os.path.isfile(os.path.join(
                share, "icons", "hicolor", "%dx%d" % (size, size), "apps", "corvane.png")), size)
        self.assertTrue(os.path.isfile(os.path.join(share, "icons", "hicolor", "scalable", "apps", "corvane.svg")))
        desktop = os.path.join(share, "applications", "corvane.desktop")
        self.assertTrue(os.path.isfile(desktop))
        checked = run("desktop-file-validate", desktop)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        metainfo = os.path.join(share, "metainfo", "org.corvane.Corvane.metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        checked = run("lintian", "--fail-on", "error", "--suppress-tags", "no-manual-page", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_unpacked_package_runs_to_its_first_announcement(self):
        program = os.path.join(self.root, "usr", "bin", "corvane")
        self.s.launch(os.path.join(self.root, "usr", "share", "corvane", "docs", "demo.mid"), program=program)
        self.assert_plays_demo_and_answers()
        # An installed copy keeps its settings in the user's folders.
        self.s.stop_players()
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr", "bin", "Corvane.ini")))

    def test_portable_archive_keeps_its_settings_beside_itself(self):
        folder = os.path.join(self.s.home, "my player's \"copy\" here")
        os.makedirs(folder)
        archive = [f for f in os.listdir(BUILD) if f.startswith("corvane-") and f.endswith(".tar.gz")]
        self.assertEqual(len(archive), 1, archive)
        with tarfile.open(os.path.join(BUILD, archive[0])) as tar:
            tar.extractall(folder)
        top = os.path.join(folder, archive[0][:-len(".tar.gz")])
        self.assertFalse(os.path.exists(os.path.join(top, "installed.txt")))
        player = self.s.launch(os.path.join(top, "docs", "demo.mid"), program=os.path.join(top, "corvane"))
        self.assert_plays_demo_and_answers()
        player.send_signal(signal.SIGTERM)
        self.assertEqual(player.wait(timeout=20), 0)
        self.assertTrue(os.path.isfile(os.path.join(top, "Corvane.ini")), os.listdir(top))
        config = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        self.assertFalse(os.path.exists(os.path.join(config, "Corvane.ini")))


class ManualTest(unittest.TestCase):
    MANUALS = ("manual_en.html", "manual_fr.html")

    def test_manuals_are_valid_accessible_html(self):
        for name in self.MANUALS:
            path = os.path.join(ROOT, "docs", name)
            checked = run("tidy", "-errors", "-quiet", path)
            # tidy: 0 clean, 1 warnings only, 2 errors.
            self.assertLess(checked.returncode, 2, name + "\n" + checked.stderr)
            with open(path, encoding="utf-8") as f:
                html = f.read()
            self.assertTrue(re.search(r'<html[^>]* lang="(en|fr)"', html), name + ": lang")
            self.assertTrue(re.search(r'<a [^>]*href="#main"', html), name + ": skip link")
            self.assertIn('id="main"', html, name + ": skip link target")
            # Tables hold data with header cells, never layout.
            for table in re.findall(r"<table.*?</table>", html, re.S):
                self.assertIn("<th", table, name + ": a table without headers")

    def test_every_key_of_the_readme_is_in_both_manuals(self):
        keys = readme_keys()
        self.assertGreater(len(keys), 30)
        for name in self.MANUALS:
            with open(os.path.join(ROOT, "docs", name), encoding="utf-8") as f:
                text = re.sub(r"<[^>]+>", "", f.read()).replace("&amp;", "&")
            missing = [k for k in keys if k not in text]
            self.assertEqual(missing, [], name)


if __name__ == "__main__":
    unittest.main()
