"""Ctrl+Minus puts the convolution reverb of the impulse response named in the
settings on the playing file, and the recording shows it; Ctrl+Equals without
an HRTF set shows the 3D Audio Error box and leaves the switch off."""
import array
import math
import os
import struct
import time
import unittest
import wave

from harness import PlayerTestCase, wait_until

RATE = 44100


def write_wav(path, frames, channels):
    """16-bit PCM from a list of per-frame tuples in -1..1."""
    data = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for f in frames for v in f))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())
    return path


def stereo_tone(path, seconds):
    n = int(seconds * RATE)
    return write_wav(path, [(0.5 * math.sin(2 * math.pi * 440 * i / RATE),) * 2 for i in range(n)], 2)


def rms_of_recording(path):
    with wave.open(path, "rb") as w:
        width, count = w.getsampwidth(), w.getnframes() * w.getnchannels()
        raw = w.readframes(w.getnframes())
    if width == 2:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % count, raw)]
    else:
        values = list(struct.unpack("<%df" % count, raw))
    # Skip the first 0.2 s: the switch is heard within a block or two.
    values = values[int(0.2 * RATE) * 2:]
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))


class ConvolutionAnd3DTest(PlayerTestCase):
    def write_settings(self, text):
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def count(self, text):
        return len([l for l in self.s.spoken() if text in l])

    def record(self, out, seconds):
        """Records `seconds` of what plays; returns the new file's path."""
        before = set(os.listdir(out))
        started, stopped = self.count("Recording started"), self.count("Recording stopped")
        self.s.key("r")
        self.assertTrue(wait_until(lambda: self.count("Recording started") > started), self.s.spoken())
        time.sleep(seconds)
        self.s.key("r")
        self.assertTrue(wait_until(lambda: self.count("Recording stopped") > stopped), self.s.spoken())
        new = wait_until(lambda: [f for f in set(os.listdir(out)) - before
                                  if f.endswith(".wav") and not f.startswith(".")])
        self.assertEqual(len(new), 1, os.listdir(out))
        return os.path.join(out, new[0])

    def test_ctrl_minus_changes_what_is_recorded(self):
        out = os.path.join(self.s.media, "recordings")
        os.makedirs(out)
        # An impulse of 0.25: the wet path alone is the signal 12 dB down.
        ir = [(0.0,)] * 1500
        ir[0] = (0.25,)
        ir_path = write_wav(os.path.join(self.s.media, "quarter.wav"), ir, 1)
        self.write_settings("[Recording]\nPath=%s\nFormat=0\n[DSPEffects]\nConvolutionIR=%s\n"
                            "[DSPParams]\nConvolutionMix=100\nConvolutionGain=0\n" % (out, ir_path))
        tone = stereo_tone(os.path.join(self.s.media, "tone.wav"), 30)
        self.s.launch(tone)
        time.sleep(1.0)

        dry = self.record(out, 1.5)
        self.s.key("ctrl+minus")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Convolution enabled"), self.s.spoken())
        os.rename(dry, dry + ".first")
        wet = self.record(out, 1.5)
        dry_level, wet_level = rms_of_recording(dry + ".first"), rms_of_recording(wet)
        self.assertGreater(dry_level, 0.2)
        ratio_db = 20 * math.log10(wet_level / dry_level)
        self.assertLess(ratio_db, -9.0, (dry_level, wet_level))
        self.assertGreater(ratio_db, -15.0, (dry_level, wet_level))

    def test_ctrl_equals_without_the_hrtf_set_shows_the_error_and_stays_off(self):
        missing = os.path.join(self.s.media, "no-such-set.sofa")
        self.s.env["CORVANE_SOFA_FILE"] = missing
        try:
            tone = stereo_tone(os.path.join(self.s.media, "tone.wav"), 30)
            self.s.launch(tone)
            time.sleep(1.0)
            self.s.key("ctrl+equal")
            boxes = lambda: [l for l in self.s.spoken() if l.startswith("BOX ")]
            self.assertTrue(wait_until(boxes, timeout=10), self.s.spoken())
            self.assertTrue(boxes()[0].startswith("BOX 3D Audio Error: "), boxes())
            self.assertIn(missing, boxes()[0])
            windows = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name",
                                                        "^3D Audio Error$").split(), timeout=10)
            self.assertTrue(windows)
            self.s.xdotool("windowfocus", "--sync", windows[0])
            self.s.xdotool("key", "Return")
            self.assertTrue(self.s.wait_spoken("SPEAK 1 3D Audio disabled"), self.s.spoken())
            # The switch stayed off: the next press tries again, with the same box.
            self.s.key("ctrl+equal")
            self.assertTrue(wait_until(lambda: len(boxes()) == 2, timeout=10), self.s.spoken())
            windows = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name",
                                                        "^3D Audio Error$").split(), timeout=10)
            self.s.xdotool("windowfocus", "--sync", windows[0])
            self.s.xdotool("key", "Return")
        finally:
            self.s.env.pop("CORVANE_SOFA_FILE", None)


if __name__ == "__main__":
    unittest.main()
