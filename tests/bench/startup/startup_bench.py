#!/usr/bin/env python3
"""Start-up time: from process start until the first item plays.

corvane: launched under a private Xvfb with the speech capture file; the
track announcement is written right after playback of the command-line file
has started, so the time to that line is the start-up cost.
mpv: `mpv --no-video --ao=null --end=0.05 <file>` from start to exit (it must
open, decode and play 50 ms, then quit), the closest outside figure.

Then first audio: both programs play the same file to a private PulseAudio
null sink (corvane through SDL, mpv with --ao=pulse), and a reader of the
sink's monitor notes when the first sound arrives, counted from the spawn.
Both figures carry the same monitor latency, so they compare directly.

Usage: startup_bench.py <corvane binary> [runs]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import sound  # noqa: E402


def make_file(folder):
    path = os.path.join(folder, "bench.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                    "-metadata", "title=Bench", "-c:a", "libmp3lame", "-b:a", "128k", path], check=True)
    return path


def corvane_once(binary, media, env):
    root = tempfile.mkdtemp(prefix="corvane-bench-")
    try:
        for d in ("config/Corvane", "state", "cache", "runtime"):
            os.makedirs(os.path.join(root, d), mode=0o700)
        with open(os.path.join(root, "config/Corvane/Corvane.ini"), "w") as f:
            f.write("[Speech]\nTrackChange=1\n[Playback]\nCheckForUpdates=0\n")
        log = os.path.join(root, "speech.log")
        e = dict(env, HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                 XDG_STATE_HOME=os.path.join(root, "state"), XDG_CACHE_HOME=os.path.join(root, "cache"),
                 XDG_RUNTIME_DIR=os.path.join(root, "runtime"), CORVANE_SPEECH_LOG=log, NO_AT_BRIDGE="1")
        start = time.monotonic()
        p = subprocess.Popen([binary, media], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            if os.path.exists(log) and "SPEAK" in open(log).read():
                elapsed = time.monotonic() - start
                break
            if time.monotonic() - start > 20:
                elapsed = float("nan")
                break
            time.sleep(0.001)
        p.terminate()
        p.wait()
        return elapsed
    finally:
        shutil.rmtree(root, ignore_errors=True)


def mpv_once(media):
    start = time.monotonic()
    subprocess.run(["mpv", "--no-config", "--no-video", "--ao=null", "--end=0.05", "--really-quiet", media],
                   check=True)
    return time.monotonic() - start


class FirstSound:
    """Reads a sink's monitor as it plays and notes when sound first arrives."""

    def __init__(self, pulse):
        self.proc = subprocess.Popen(
            ["parec", "--raw", "--format=float32le", "--rate=48000", "--channels=1", "--latency-msec=5",
             "-d", "main.monitor"], env=pulse.tool_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.heard_at = None
        self.armed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        import array
        while True:
            data = self.proc.stdout.read1(960)
            if not data:
                return
            now = time.monotonic()
            if not self.armed or self.heard_at is not None:
                continue
            samples = array.array("f")
            samples.frombytes(data[:len(data) - len(data) % 4])
            if any(abs(x) > 0.01 for x in samples):
                self.heard_at = now

    def measure(self, command, env):
        self.heard_at = None
        self.armed = True
        start = time.monotonic()
        p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while self.heard_at is None and time.monotonic() - start < 20:
            time.sleep(0.001)
        self.armed = False
        p.terminate()
        p.wait()
        time.sleep(0.5)   # the sink falls silent before the next run
        return (self.heard_at - start) if self.heard_at is not None else float("nan")

    def close(self):
        sound._stop(self.proc)


def first_audio(binary, media, env, runs):
    try:
        pulse = sound.PrivatePulse()
    except sound.PulseUnavailable as e:
        print("first audio: skipped (%s)" % e)
        return [], []
    try:
        pulse.keep_real_time("main")
        reader = FirstSound(pulse)
        time.sleep(0.5)
        penv = dict(env, **pulse.client_env, SDL_AUDIODRIVER="pulseaudio")
        # One untimed run of each first: the sink's first stream costs a
        # second of set-up that belongs to neither program.
        if shutil.which("mpv"):
            reader.measure(["mpv", "--no-config", "--no-video", "--ao=pulse", "--really-quiet", media], penv)
        corvane = []
        for _ in range(runs):
            root = tempfile.mkdtemp(prefix="corvane-bench-")
            for d in ("config/Corvane", "state", "cache", "runtime"):
                os.makedirs(os.path.join(root, d), mode=0o700)
            with open(os.path.join(root, "config/Corvane/Corvane.ini"), "w") as f:
                f.write("[Playback]\nCheckForUpdates=0\n")
            e = dict(penv, HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                     XDG_STATE_HOME=os.path.join(root, "state"), XDG_CACHE_HOME=os.path.join(root, "cache"),
                     XDG_RUNTIME_DIR=os.path.join(root, "runtime"), NO_AT_BRIDGE="1")
            corvane.append(reader.measure([binary, media], e))
            shutil.rmtree(root, ignore_errors=True)
        mpv = []
        if shutil.which("mpv"):
            for _ in range(runs):
                mpv.append(reader.measure(["mpv", "--no-config", "--no-video", "--ao=pulse", "--really-quiet",
                                           media], penv))
        reader.close()
        return corvane, mpv
    finally:
        pulse.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    folder = tempfile.mkdtemp()
    xvfb = subprocess.Popen(["Xvfb", ":97", "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        media = make_file(folder)
        env = dict(os.environ, DISPLAY=":97")
        corvane = [corvane_once(binary, media, env) for _ in range(runs)]
        mpv = [mpv_once(media) for _ in range(runs)] if shutil.which("mpv") else []
        def show(name, xs):
            if xs:
                print("%-8s min %.3f s  median %.3f s  max %.3f s  (%d runs)" %
                      (name, min(xs), statistics.median(xs), max(xs), len(xs)))
        print("Start until the item is playing (announcement / mpv's 50 ms run):")
        show("corvane", corvane)
        show("mpv", mpv)
        heard_corvane, heard_mpv = first_audio(binary, media, env, runs)
        print("Start until the first sound reaches the sink:")
        show("corvane", heard_corvane)
        show("mpv", heard_mpv)
    finally:
        xvfb.terminate()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
