"""Queued local files follow each other with no gap: one tone split into
three files is heard as one unbroken tone, each title is announced in turn,
and the last item ends and stays loaded as before."""

import os
import subprocess
import sys
import time
import unittest

from harness import wait_until
from media import write_m3u
from pulse_case import PulsePlayerTestCase
from sound import RATE, rms

TONE_HZ = 500
PART_SECONDS = 2
WINDOW = RATE // 100  # 10 ms


def make_parts(folder, extension, codec_args):
    """A continuous sine cut into three files at sample boundaries, each
    titled "Part N"."""
    whole = os.path.join(folder, "whole.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=%d:sample_rate=%d:duration=%d" % (TONE_HZ, RATE, 3 * PART_SECONDS),
                    "-ac", "2", whole], check=True)
    names = []
    for i in range(3):
        name = "part%d.%s" % (i + 1, extension)
        frames = PART_SECONDS * RATE
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", whole, "-af",
                        "atrim=start_sample=%d:end_sample=%d" % (i * frames, (i + 1) * frames),
                        "-metadata", "title=Part %d" % (i + 1), *codec_args, os.path.join(folder, name)],
                       check=True)
        names.append(name)
    return names


def quiet_windows(samples, level):
    """Start times (s, from the first window that reaches `level`) of the
    10 ms windows below it, up to the last window that reaches it."""
    windows = [rms(samples[i:i + WINDOW]) for i in range(0, len(samples) - WINDOW, WINDOW)]
    loud = [i for i, w in enumerate(windows) if w >= level]
    if not loud:
        return None
    return [(i - loud[0]) * WINDOW / RATE for i in range(loud[0], loud[-1] + 1) if windows[i] < level]


class GaplessTest(PulsePlayerTestCase):
    def setUp(self):
        super().setUp()
        self.use_pulse()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Speech]\nTrackChange=1\n")

    def status(self):
        return self.s.status_bar_texts() or ["", "", ""]

    def play_through(self, extension, codec_args):
        names = make_parts(self.s.media, extension, codec_args)
        playlist = write_m3u(os.path.join(self.s.media, "parts.m3u"), names)
        recording = self.pulse.start_recording("main")
        self.s.launch(playlist)
        for n in (1, 2, 3):
            self.assertTrue(self.s.wait_spoken("SPEAK 1 Part %d" % n, timeout=15), self.s.spoken())
        # The last item ends as before: stopped, loaded, at its start.
        self.assertTrue(wait_until(lambda: self.status()[2].split(" | ")[0] == "Stopped", timeout=15),
                        self.status())
        time.sleep(0.3)
        heard = recording.stop()

        titles = [line for line in self.s.spoken() if line.startswith("SPEAK 1 Part ")]
        self.assertEqual(titles, ["SPEAK 1 Part 1", "SPEAK 1 Part 2", "SPEAK 1 Part 3"])
        self.assertEqual(self.status()[0], "0:00 / 0:02")
        wid = self.s.find_windows()[0]
        self.assertEqual(self.s.window_title(wid), "Corvane - Part 3")

        # The tool's sine is 1/8 of full scale: about 0.088 RMS.
        level = rms(heard[len(heard) // 3:len(heard) // 2])
        self.assertGreater(level, 0.05)
        gaps = quiet_windows(heard, level / 3)
        self.assertIsNotNone(gaps)
        span = self.span_heard(heard, level / 3)
        sys.stderr.write("%s: heard %.2f s of tone, %d quiet 10 ms windows\n" % (extension, span, len(gaps)))
        # Only the joins are this test's business; a dropout elsewhere is the
        # machine's load, which other tests watch.
        at_joins = [t for t in gaps if any(abs(t - j) < 0.5 for j in (PART_SECONDS, 2 * PART_SECONDS))]
        self.assertEqual(at_joins, [], "the tone breaks off where the files meet (all quiet windows: %r)" % gaps)
        self.assertAlmostEqual(span, 3 * PART_SECONDS, delta=0.1)

    def span_heard(self, samples, level):
        windows = [rms(samples[i:i + WINDOW]) for i in range(0, len(samples) - WINDOW, WINDOW)]
        loud = [i for i, w in enumerate(windows) if w >= level]
        return (loud[-1] - loud[0] + 1) * WINDOW / RATE

    def test_flac_parts_play_as_one_tone(self):
        self.play_through("flac", ["-c:a", "flac"])

    def test_mp3_parts_play_as_one_tone(self):
        self.play_through("mp3", ["-c:a", "libmp3lame", "-b:a", "192k"])


if __name__ == "__main__":
    unittest.main()
