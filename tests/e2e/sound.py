"""A private PulseAudio server for the end-to-end sound tests: null sinks,
a silent stream per sink that keeps its monitor in real time, and
recordings of what a sink plays, with a few measures of them."""

import array
import math
import os
import shutil
import signal
import subprocess
import tempfile
import time

RATE = 48000
CHANNELS = 2
SAMPLE_FORMAT = ["--format=float32le", "--rate=%d" % RATE, "--channels=%d" % CHANNELS]


class PulseUnavailable(Exception):
    pass


class PrivatePulse:
    """pulseaudio -n with only a native socket and a null sink "main" as the
    default; its own home and runtime folder, gone on close()."""

    def __init__(self):
        missing = [t for t in ("pulseaudio", "pactl", "pacat", "parec") if not shutil.which(t)]
        if missing:
            raise PulseUnavailable("not installed: " + ", ".join(missing))
        self.root = tempfile.mkdtemp(prefix="corvane-pulse-")
        self.streams = []
        self.proc = None
        for name in ("home", "runtime", "config"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        socket_path = os.path.join(self.root, "runtime", "native")
        script = os.path.join(self.root, "test.pa")
        with open(script, "w") as f:
            f.write("load-module module-native-protocol-unix socket=%s auth-anonymous=1\n" % socket_path)
            f.write("load-module module-null-sink sink_name=main format=float32le rate=%d channels=%d "
                    "sink_properties='device.description=\"Main Speakers\"'\n" % (RATE, CHANNELS))
            f.write("set-default-sink main\n")
        client_conf = os.path.join(self.root, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        # What a client needs to reach this server and no other.
        self.client_env = {"PULSE_SERVER": "unix:" + socket_path, "PULSE_CLIENTCONFIG": client_conf}
        self.tool_env = dict(os.environ, **self.client_env)

        server_env = dict(os.environ, HOME=os.path.join(self.root, "home"),
                          XDG_RUNTIME_DIR=os.path.join(self.root, "runtime"),
                          XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        for name in ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"):
            server_env.pop(name, None)
        self.log_path = os.path.join(self.root, "pulseaudio.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                 "--use-pid-file=no"],
                env=server_env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)
        deadline = time.monotonic() + 15
        while not self._answers():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                log_text = self.server_log()
                self.close()
                raise PulseUnavailable("pulseaudio did not start:\n" + log_text)
            time.sleep(0.1)

    def _answers(self):
        r = subprocess.run(["pactl", "info"], env=self.tool_env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        return r.returncode == 0

    def server_log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def add_sink(self, name, description):
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + name,
                        "format=float32le", "rate=%d" % RATE, "channels=%d" % CHANNELS,
                        "sink_properties='device.description=\"%s\"'" % description],
                       env=self.tool_env, check=True, stdout=subprocess.DEVNULL)

    def keep_real_time(self, sink):
        """An idle null sink's monitor runs slower than real time: a silent
        stream into the sink keeps it going."""
        with open("/dev/zero", "rb") as zeros:
            p = subprocess.Popen(["pacat", "--raw", *SAMPLE_FORMAT, "-d", sink],
                                 env=self.tool_env, stdin=zeros, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        self.streams.append(p)
        return p

    def start_recording(self, sink):
        return Recording(self, sink)

    def close(self):
        for p in self.streams:
            _stop(p)
        self.streams = []
        if self.proc is not None:
            _stop(self.proc)
            self.proc = None
        shutil.rmtree(self.root, ignore_errors=True)


class Recording:
    """parec on a sink's monitor into a file until stop()."""

    def __init__(self, pulse, sink):
        self.path = os.path.join(pulse.root, "%s-%d.raw" % (sink, len(pulse.streams)))
        with open(self.path, "wb") as out:
            self.proc = subprocess.Popen(
                ["parec", "--raw", *SAMPLE_FORMAT, "--latency-msec=10", "-d", sink + ".monitor"],
                env=pulse.tool_env, stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        pulse.streams.append(self.proc)

    def stop(self):
        """The left channel of what was recorded."""
        return self.stop_stereo()[0::CHANNELS]

    def stop_stereo(self):
        """Both channels of what was recorded, interleaved."""
        _stop(self.proc)
        samples = array.array("f")
        with open(self.path, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) - len(data) % (4 * CHANNELS)])
        return samples


def _stop(p):
    if p.poll() is None:
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def rms(samples):
    return math.sqrt(sum(x * x for x in samples) / len(samples)) if samples else 0.0


def tone_frequency(samples, rate=RATE):
    """Frequency from rising zero crossings over the part that is not silent."""
    peak = max((abs(x) for x in samples), default=0.0)
    if peak == 0.0:
        return 0.0
    arm = -0.3 * peak
    armed = False
    crossings = []
    for i, x in enumerate(samples):
        if x < arm:
            armed = True
        elif armed and x >= 0.0:
            armed = False
            crossings.append(i)
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])
