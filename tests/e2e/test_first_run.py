"""What a newcomer meets: the README's start command on a clean profile."""
import os
import re
import time
import unittest

from harness import CORVANE, PlayerTestCase, wait_until

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TIME = re.compile(r"^SPEAK 1 (\d+):(\d\d)$")


class FirstRunTest(PlayerTestCase):
    def spoken_times(self):
        return [m for m in (TIME.match(l) for l in self.s.spoken()) if m]

    def test_start_command_plays_the_demo_on_default_settings(self):
        ini = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini")
        self.assertFalse(os.path.exists(ini))
        # The start script itself, told which program it built.
        self.s.env["CORVANE_BIN"] = CORVANE
        try:
            player = self.s.launch(program=os.path.join(ROOT, "scripts", "run.sh"))
        finally:
            del self.s.env["CORVANE_BIN"]
        wid = self.s.find_windows()[0]
        self.assertTrue(wait_until(lambda: "demo" in self.s.window_title(wid), timeout=10),
                        self.s.window_title(wid))
        time.sleep(1.0)
        self.s.key("ctrl+shift+t", wid=wid)
        self.assertTrue(wait_until(self.spoken_times, timeout=5), self.s.spoken())
        minutes, seconds = map(int, self.spoken_times()[-1].groups())
        self.assertGreater(minutes * 60 + seconds, 0)
        # Elapsed time moves on: it is really playing.
        self.s.key("ctrl+shift+e", wid=wid)
        time.sleep(1.5)
        self.s.key("ctrl+shift+e", wid=wid)
        self.assertTrue(wait_until(lambda: len(self.spoken_times()) >= 3, timeout=5), self.s.spoken())
        first, second = [int(m.group(1)) * 60 + int(m.group(2)) for m in self.spoken_times()[-2:]]
        self.assertGreater(second, first)
        self.assertFalse([l for l in self.s.spoken() if l.startswith("BOX ")], self.s.spoken())
        self.assertIsNone(player.poll())


if __name__ == "__main__":
    unittest.main()
