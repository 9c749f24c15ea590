"""What a new user hears: on default settings the program plays through the
sound server's default sink; a device named in the settings is the one
heard; with no sound at all it runs silently and says so only in its log."""

import os
import sys
import time
import unittest

from harness import wait_until
from media import make_tone
from pulse_case import PulsePlayerTestCase
from sound import rms, tone_frequency

TONE_HZ = 1000
# A full-scale tool sine is 1/8 in amplitude: about 0.088 RMS when heard whole.
HEARD_RMS = 0.02
SILENT_RMS = 0.001


class SoundOutputTest(PulsePlayerTestCase):
    extra_sinks = {"second": "Second Speakers"}

    def use_pulse(self):
        super().use_pulse()
        self.tone = make_tone(os.path.join(self.s.media, "tone.wav"), 30, freq=TONE_HZ)

    def wait_playing(self, player):
        status = lambda: (self.s.status_bar_texts() or ["", "", ""])[2]
        playing = wait_until(lambda: status().split(" | ")[0] == "Playing", timeout=10)
        self.assertTrue(playing, "status %r, output:\n%s" % (status(), self.s.output(player)))

    def listen(self, seconds=2.0):
        """What each sink plays during `seconds`, left channel."""
        recordings = {sink: self.pulse.start_recording(sink) for sink in ("main", "second")}
        time.sleep(seconds)
        return {sink: r.stop() for sink, r in recordings.items()}

    def audio_log_lines(self):
        path = os.path.join(self.s.env["XDG_STATE_HOME"], "Corvane", "corvane.log")
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line for line in f.read().splitlines() if "[AUDIO]" in line]

    def assert_heard_only_on(self, heard, sink):
        levels = {name: rms(samples) for name, samples in heard.items()}
        pitches = {name: tone_frequency(samples) for name, samples in heard.items()}
        sys.stderr.write("heard: %s\n" % ", ".join("%s RMS %.4f at %.0f Hz" % (name, levels[name], pitches[name])
                                                    for name in sorted(levels)))
        for name, level in levels.items():
            if name == sink:
                self.assertGreater(level, HEARD_RMS, levels)
                self.assertAlmostEqual(pitches[name], TONE_HZ, delta=TONE_HZ * 0.02)
            else:
                self.assertLess(level, SILENT_RMS, levels)

    def test_default_settings_play_through_the_default_sink(self):
        self.use_pulse()
        before = self.listen(1.0)
        self.assert_heard_only_on(before, None)
        self.wait_playing(self.s.launch(self.tone))
        self.assert_heard_only_on(self.listen(), "main")
        self.assertEqual(self.audio_log_lines(), [])

    def test_ok_in_options_keeps_the_default_device_unnamed_and_playing(self):
        self.use_pulse()
        player = self.s.launch(self.tone)
        self.wait_playing(player)
        self.s.key("ctrl+comma")
        dialog = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name", "^Options$").split(),
                            timeout=10)
        self.assertTrue(dialog, "no Options dialog")
        self.s.xdotool("windowfocus", "--sync", dialog[0])
        self.s.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: not self.s.xdotool("search", "--onlyvisible", "--name", "^Options$"),
                                   timeout=10))
        self.assert_heard_only_on(self.listen(), "main")
        self.s.key("alt+F4")
        self.assertEqual(player.wait(timeout=10), 0)
        with open(os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane", "Corvane.ini"), encoding="utf-8") as f:
            names = [l for l in f.read().splitlines() if l.startswith("DeviceName=")]
        self.assertIn(names, ([], ["DeviceName="]))

    def test_a_device_named_in_the_settings_is_the_one_heard(self):
        self.use_pulse()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nDeviceName=Second Speakers\n")
        self.wait_playing(self.s.launch(self.tone))
        self.assert_heard_only_on(self.listen(), "second")
        self.assertEqual(self.audio_log_lines(), [])

    def test_without_any_sound_the_console_stays_quiet_and_the_log_says_it_once(self):
        # No server to reach, and an ALSA without devices that fails out loud.
        alsa_conf = os.path.join(self.s.home, "asound.conf")
        open(alsa_conf, "w").close()
        self.s.env.update({"PULSE_SERVER": "unix:" + os.path.join(self.s.home, "no-server"),
                           "ALSA_CONFIG_PATH": alsa_conf})
        self.s.env.pop("SDL_AUDIODRIVER", None)
        tone = make_tone(os.path.join(self.s.media, "tone.wav"), 20)
        player = self.s.launch(tone)
        self.wait_playing(player)
        output = self.s.output(player)
        for word in ("alsa", "sdl", "pulse", "pipewire", "pw."):
            self.assertNotIn(word, output.lower(), output)
        audio = self.audio_log_lines()
        self.assertEqual(len(audio), 1, audio)
        self.assertIn("No sound", audio[0])


if __name__ == "__main__":
    unittest.main()
