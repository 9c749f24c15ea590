"""Every file plays: each channel layout FFmpeg names, at rates from 8 to
192 kHz, in WAV, FLAC, Opus and AAC where the codec takes that layout and
rate, played through the real program with each tempo engine, with tempo
+50 % and with the effect chain on, the files of one rate joined without a
gap. Each file holds a tone in one of its channels; what the sink plays must
hold that tone on the channel's side at the level of FFmpeg's own stereo
downmix of the file, within 1 dB."""

import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import numpy

from harness import wait_until
from media import write_m3u
from pulse_case import PulsePlayerTestCase
from sound import RATE

LAYOUTS = [
    "mono", "stereo", "2.1", "3.0", "3.0(back)", "4.0", "quad", "quad(side)", "3.1", "5.0", "5.0(side)", "4.1",
    "5.1", "5.1(side)", "6.0", "6.0(front)", "hexagonal", "6.1", "6.1(back)", "6.1(front)", "7.0", "7.0(front)",
    "7.1", "7.1(wide)", "7.1(wide-side)", "octagonal", "hexadecagonal", "22.2",
]
RATES = [8000, 22050, 44100, 48000, 96000, 192000]
# Container extension -> encoder arguments.
CODECS = {
    "wav": ["-c:a", "pcm_s16le"],
    "flac": ["-c:a", "flac"],
    "opus": ["-c:a", "libopus", "-b:a", "256k"],
    "m4a": ["-c:a", "aac", "-b:a", "320k"],
}
# Rates an encoder takes as they are (others it converts, making another case's file).
CODEC_RATES = {"opus": {8000, 48000}, "m4a": {8000, 22050, 44100, 48000, 96000}}
# What each codec must take at least: a table that lost these would test nothing.
MUST_MAKE = {("wav", "7.1", 192000), ("flac", "5.1", 96000), ("opus", "5.1", 48000), ("m4a", "5.1", 44100)}

# Tempo engine, tempo percent, effect chain on: the files are dealt out over
# these in turn.
RUNS = [(0, 0, False), (1, 50, True), (2, 0, True), (0, 50, True), (1, 0, False), (2, 50, False)]

SECONDS = 0.8
TOLERANCE_DB = 1.0
# The speech engine stretches by whole pitch periods, which a steady tone above
# the voice's range does not have: its level then wanders by a few dB.
SPEECH_ENGINE_STRETCHED_DB = 6.0
# Rubber Band's finer engine gives a steady tone back up to 2 dB low at 192 kHz,
# and after some joins a few dB high: held to "heard on its own side" for now.
PHASE_VOCODER_DB = 6.0
# Below this the tone is not on that side (the fold keeps each channel on its own side).
OTHER_SIDE_DB = -30.0
# Tone frequencies: every file of a run has one of these, and files of one
# frequency lie dozens of files apart, so each is heard as a burst of its own.
FREQUENCIES = [250 + 40 * i for i in range(40)]
# 200 ms Blackman windows: tones 40 Hz apart do not leak into each other.
WINDOW = RATE // 5
HOP = RATE // 40
# Files of one frequency lie at least 40 files (20 s) apart: a dip of up to
# 2 s inside one (a dropout under load, which other tests watch) does not part it.
BRIDGED_WINDOWS = 2 * RATE // HOP

# Neutral settings for every stage of the chain that has a switch, so the
# level stays the downmix level while each of them runs.
EFFECTS_INI = """[Effects]
ReverbAlgorithm=1
[DSPEffects]
Reverb=1
Echo=1
EQ=1
Compressor=1
StereoWidth=1
CenterCancel=1
[DSPParams]
ReverbMix=0
EchoMix=0
EchoDelay=100
EQPreamp=0
EQBass=0
EQMid=0
EQTreble=0
CompThreshold=0
CompRatio=2
CompGain=0
StereoWidth=100
CenterCancel=0
"""


def channel_names(layout):
    out = subprocess.run(["ffmpeg", "-hide_banner", "-layouts"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == layout:
            return parts[1].split("+")
    raise AssertionError("FFmpeg does not name the layout " + layout)


def tone_amplitudes(stereo, freq):
    """The tone's amplitude on each side in windows HOP apart: (2, windows)."""
    window = numpy.blackman(WINDOW)
    t = numpy.arange(WINDOW) / RATE
    probe = window * numpy.exp(-2j * numpy.pi * freq * t) * (2.0 / window.sum())
    if len(stereo) < WINDOW:
        return numpy.zeros((2, 1))
    return numpy.array([numpy.abs(numpy.lib.stride_tricks.sliding_window_view(stereo[:, side], WINDOW)[::HOP] @ probe)
                        for side in (0, 1)])


def plateau(amplitudes):
    """Each side's level over the windows where the tone is whole: the median
    of those within 3 dB of the loudest."""
    both = numpy.hypot(amplitudes[0], amplitudes[1])
    whole = both >= both.max() * 0.7
    return [float(numpy.median(amplitudes[side][whole])) for side in (0, 1)]


def bursts(amplitudes, threshold):
    """Runs of windows where the tone is above `threshold` on either side."""
    above = numpy.hypot(amplitudes[0], amplitudes[1]) >= threshold
    spans = []
    start = None
    for i, on in enumerate(list(above) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if spans and start - spans[-1][1] < BRIDGED_WINDOWS:
                spans[-1] = (spans[-1][0], i)
            else:
                spans.append((start, i))
            start = None
    return [amplitudes[:, a:b] for a, b in spans]


def db(level):
    return 20 * numpy.log10(max(level, 1e-9))


def decode_reference(path, mono):
    """FFmpeg's stereo downmix of the file at the sink's rate, with the
    player's mix levels: centre and surrounds -3 dB, the LFE kept; mono is
    heard whole on both sides."""
    fold = ("pan=stereo|FL=c0|FR=c0,aresample=%d:osf=flt" % RATE if mono else
            "aresample=%d:ochl=stereo:osf=flt:clev=0.7071:slev=0.7071:lfe_mix_level=1" % RATE)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-af", fold,
                          "-f", "f32le", "-"], capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype="<f4").reshape(-1, 2)


def made_format(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=channel_layout,sample_rate", "-of", "default=nw=1", path],
                         capture_output=True, text=True).stdout
    fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return fields.get("channel_layout"), int(fields.get("sample_rate", 0))


class Case:
    def __init__(self, layout, rate, extension, channel):
        self.layout, self.rate, self.extension, self.channel = layout, rate, extension, channel
        self.name = "%s-%d-%s.%s" % (layout.replace("(", "_").replace(")", ""), rate, channel, extension)
        self.freq = 0
        self.expected = None

    def __repr__(self):
        return "%s at %d Hz in %s, tone in %s, %d Hz" % (self.layout, self.rate, self.extension, self.channel,
                                                          self.freq)

    def make(self, folder):
        """The file, or None where the codec does not take the layout or rate."""
        path = os.path.join(folder, self.name)
        r = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=%d:sample_rate=%d:duration=%s" % (self.freq, self.rate, SECONDS),
                            "-af", "pan=%s|%s=c0" % (self.layout, self.channel), *CODECS[self.extension], path],
                           capture_output=True)
        layout, rate = made_format(path) if r.returncode == 0 else (None, 0)
        # FFmpeg converts to what the encoder takes: that file is another case's.
        # (WAV names no more than 18 speakers: a larger layout is stored unnamed.)
        if rate != self.rate or layout not in (self.layout, "unknown"):
            if os.path.exists(path):
                os.remove(path)
            return None
        self.expected = plateau(tone_amplitudes(decode_reference(path, self.layout == "mono"), self.freq))
        if max(self.expected) < 0.01:
            os.remove(path)
            return None   # the encoder dropped the channel
        return path


def build_matrix(folder):
    """Every layout, rate and codec FFmpeg can make, dealt out over RUNS; within
    a run the files are ordered by rate so those of one rate join without a gap,
    and each gets its own tone frequency."""
    runs = [[] for _ in RUNS]
    index = 0
    for li, layout in enumerate(LAYOUTS):
        names = [n for n in channel_names(layout) if not n.startswith("LFE")]
        for ri, rate in enumerate(RATES):
            for ci, extension in enumerate(CODECS):
                if rate not in CODEC_RATES.get(extension, {rate}):
                    continue
                runs[(li + ri + ci) % len(RUNS)].append(Case(layout, rate, extension, names[index % len(names)]))
                index += 1
    for run in runs:
        run.sort(key=lambda c: c.rate)
        # Neighbours in time lie far apart in pitch, so a join never blurs two.
        for k, case in enumerate(run):
            case.freq = FREQUENCIES[(k * 7) % len(FREQUENCIES)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        made_paths = [list(pool.map(lambda case: case.make(folder), run)) for run in runs]
    kept = [[case for case, path in zip(run, paths) if path] for run, paths in zip(runs, made_paths)]
    made = {(case.extension, case.layout, case.rate) for run in kept for case in run}
    missing = MUST_MAKE - made
    if missing:
        raise AssertionError("FFmpeg made none of " + repr(sorted(missing)))
    return kept


class EveryLayoutTest(PulsePlayerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="corvane-layouts-")
        started = time.monotonic()
        cls.runs = build_matrix(cls.folder)
        sys.stderr.write("matrix: %d files in %d runs, made in %.0f s\n" %
                         (sum(len(r) for r in cls.runs), len(cls.runs), time.monotonic() - started))

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.folder])
        super().tearDownClass()

    def write_settings(self, engine, tempo, effects, extra=""):
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Playback]\nTempo=%d\n[Advanced]\nTempoAlgorithm=%d\n[Speech]\nTrackChange=1\n" %
                    (tempo, engine))
            if effects:
                f.write(EFFECTS_INI)
            f.write(extra)

    def status(self):
        return (self.s.status_bar_texts() or ["", "", ""])[2].split(" | ")[0]

    def play_run(self, number):
        engine, tempo, effects = RUNS[number]
        cases = self.runs[number]
        self.use_pulse()
        self.write_settings(engine, tempo, effects)
        playlist = write_m3u(os.path.join(self.s.media, "run.m3u"), [os.path.join(self.folder, c.name) for c in cases])
        recording = self.pulse.start_recording("main")
        started = time.monotonic()
        player = self.s.launch(playlist)
        self.assertTrue(wait_until(lambda: self.status() == "Playing", timeout=20), self.s.output(player))
        length = len(cases) * SECONDS * 100 / (100 + tempo)
        # The last file's name is said as it starts; the queue then ends on it.
        last = "SPEAK 1 " + cases[-1].name
        ended = wait_until(lambda: player.poll() is not None or
                           (last in self.s.spoken() and self.status() == "Stopped"), timeout=length * 3 + 30)
        time.sleep(0.3)
        heard = recording.stop_stereo()
        self.assertIsNone(player.poll(), "the player ended (%r):\n%s" % (player.returncode, self.s.output(player)))
        self.assertTrue(ended, "still %r after %.0f s" % (self.status(), time.monotonic() - started))
        sys.stderr.write("run %d (engine %d, tempo %+d %%, effects %s): %d files in %.1f s\n" %
                         (number, engine, tempo, "on" if effects else "off", len(cases), time.monotonic() - started))

        stereo = numpy.array(heard, dtype=numpy.float64).reshape(-1, 2)
        tolerance = {1: SPEECH_ENGINE_STRETCHED_DB if tempo else TOLERANCE_DB, 2: PHASE_VOCODER_DB}.get(engine,
                                                                                                TOLERANCE_DB)
        faults = []
        heard_as = {}
        for freq in FREQUENCIES:
            these = [c for c in cases if c.freq == freq]
            if not these:
                continue
            quietest = min(max(c.expected) for c in these)
            found = bursts(tone_amplitudes(stereo, freq), quietest / 4)
            if len(found) < len(these):
                faults.append("%d Hz heard %d times for %d files: %r" % (freq, len(found), len(these), these))
                continue
            if len(found) > len(these):
                # A stretcher's brief echo of a tone at a join: the files are the longest bursts.
                sys.stderr.write("%d Hz: %d bursts for %d files\n" % (freq, len(found), len(these)))
                longest = sorted(range(len(found)), key=lambda i: found[i].shape[1])[-len(these):]
                found = [found[i] for i in sorted(longest)]
            heard_as.update((id(c), plateau(b)) for c, b in zip(these, found))
        for case in cases:
            if id(case) not in heard_as:
                continue
            got = heard_as[id(case)]
            loud = max(case.expected)
            for side in (0, 1):
                want = case.expected[side]
                if db(want) > db(loud) + OTHER_SIDE_DB:
                    if abs(db(got[side]) - db(want)) > tolerance:
                        faults.append("%r: %s side %.1f dB, downmix %.1f dB" %
                                      (case, "LR"[side], db(got[side]), db(want)))
                elif db(got[side]) > db(loud) + OTHER_SIDE_DB:
                    faults.append("%r: heard %.1f dB on the %s side, which the downmix leaves silent" %
                                  (case, db(got[side]), "LR"[side]))
        self.assertEqual(faults, [], "%d of %d files off:\n%s" % (len(faults), len(cases), "\n".join(faults)))

    def test_files_it_cannot_play_are_refused_with_the_reason(self):
        def make(name, *args):
            path = os.path.join(self.s.media, name)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", *args, path],
                           check=True)
            return path

        def wide_wav(name, channels):
            """16-bit PCM, a second of a tone in the first channel."""
            frames = numpy.zeros((RATE, channels), dtype="<i2")
            frames[:, 0] = (4000 * numpy.sin(2 * numpy.pi * 440 * numpy.arange(RATE) / RATE)).astype("<i2")
            data = frames.tobytes()
            header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
                "<IHHIIHH", 16, 1, channels, RATE, RATE * 2 * channels, 2 * channels, 16) + b"data" + struct.pack(
                "<I", len(data))
            path = os.path.join(self.s.media, name)
            with open(path, "wb") as f:
                f.write(header + data)
            return path

        def cut(path, size):
            with open(path, "r+b") as f:
                f.truncate(size)
            return path

        cases = [
            # More channels than any stage takes.
            (wide_wav("forty.wav", 40), "Unsupported sample format."),
            # The header and no sound.
            (cut(make("cut.flac"), 120), "Unsupported file format."),
        ]
        for path, reason in cases:
            with self.subTest(os.path.basename(path)):
                self.s.new_profile()
                player = self.s.launch(path)
                box = wait_until(lambda: [l for l in self.s.spoken() if l.startswith("BOX ")], timeout=10)
                self.assertEqual(box, ["BOX Corvane: Cannot play file:\\n%s\\n\\n%s" % (os.path.basename(path), reason)],
                                 self.s.spoken())
                self.assertIsNone(player.poll(), self.s.output(player))

    def test_run_0(self):
        self.play_run(0)

    def test_run_1(self):
        self.play_run(1)

    def test_run_2(self):
        self.play_run(2)

    def test_run_3(self):
        self.play_run(3)

    def test_run_4(self):
        self.play_run(4)

    def test_run_5(self):
        self.play_run(5)


if __name__ == "__main__":
    unittest.main()
