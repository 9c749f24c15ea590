"""The real screen reader for end-to-end tests: a window manager so that new
windows take the focus, speech-dispatcher on a private configuration that
writes every text it is given to a file (each line marked by the client that
sent it), BRLTTY drawing its display on a pseudo-terminal, and Orca on
private preferences. The player runs without the
capture engine, exactly as a user starts it.

Orca ends every other Orca of the same user when it starts, so this session
only runs as process 1 of its own PID namespace (see pid_namespace.py)."""

import os
import pty
import socket
import subprocess
import threading

from harness import Session, wait_until

HEARD = "heard.txt"

# One output module per client (the service lower-cases client names): each
# writes "<client>\t<text>" as one line to the same file, so the order between
# the screen reader and the player is kept. The line goes out in one write:
# the service kills the command when speech is cut off.
SPEECHD_CONF = """\
LogLevel 3
LogDir "{logs}"
# The generic module only runs a command, but the service opens a sound
# device for every module: ALSA's null device needs no sound hardware.
AudioOutputMethod "alsa"
AudioALSADevice "null"
DefaultVolume 100
DefaultLanguage "en"
AddModule "orca-file" "sd_generic" "orca-file.conf"
AddModule "corvane-file" "sd_generic" "corvane-file.conf"
AddModule "other-file" "sd_generic" "other-file.conf"
DefaultModule "other-file"
BeginClient "*:orca:*"
DefaultModule "orca-file"
EndClient
BeginClient "*:corvane:*"
DefaultModule "corvane-file"
EndClient
"""

MODULE_CONF = """\
GenericExecuteSynth "line=$(printf '%s' \'$DATA\' | tr '\\\\n\\\\r' '  '); printf '{client}\\\\t%s\\\\n' \\"$line\\" >> {heard}"
GenericCmdDependency "printf"
GenericStripPunctChars ""
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "default"
DefaultVoice "default"
"""

ORCA_SETTINGS = """\
{
    "general": {
        "enableSpeech": true,
        "enableBraille": true,
        "enableTutorialMessages": false,
        "enableKeyEcho": false,
        "enableMnemonicSpeaking": false,
        "keyboardLayout": 1,
        "speechServerFactory": "orca.speechdispatcherfactory",
        "speechServerInfo": null,
        "startingProfile": ["Default", "default"],
        "activeProfile": ["Default", "default"],
        "profile": ["Default", "default"],
        "firstStart": false
    },
    "keybindings": {},
    "profiles": {
        "default": {
            "profile": ["Default", "default"]
        }
    },
    "pronunciations": {}
}
"""


def _free_brlapi_number():
    """A BrlAPI display number whose port (4101 + number) is free."""
    for number in range(300 + os.getpid() % 400, 1200):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", 4101 + number))
                return number
            except OSError:
                continue
    raise RuntimeError("no free BrlAPI port")


def in_private_pid_namespace():
    return os.getpid() == 1


class ScreenReaderSession(Session):
    def __init__(self):
        super().__init__()
        try:
            self.heard_path = os.path.join(self.root, HEARD)
            open(self.heard_path, "w").close()
            self._start_window_manager()
            self._start_speech_service()
            self._start_braille_display()
            self._start_orca()
        except Exception:
            self.close()
            raise

    def close(self):
        super().close()
        for fd in ("display_slave", "display_master"):
            if hasattr(self, fd):
                os.close(getattr(self, fd))
                delattr(self, fd)

    def new_profile(self):
        super().new_profile()
        # The player finds the screen reader itself, as it does for a user.
        self.env.pop("CORVANE_SPEECH_LOG", None)

    # -- infrastructure -------------------------------------------------

    def _start_window_manager(self):
        self.openbox = self._spawn(["openbox", "--sm-disable"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def running():
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                 capture_output=True, text=True).stdout
            return "window id" in out
        if not wait_until(running, timeout=15):
            raise RuntimeError("openbox did not start")

    def _start_speech_service(self):
        conf = os.path.join(self.root, "speechd")
        logs = os.path.join(conf, "logs")
        modules = os.path.join(conf, "modules")
        os.makedirs(logs)
        os.makedirs(modules)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=logs))
        for client in ("orca", "corvane", "other"):
            with open(os.path.join(modules, client + "-file.conf"), "w") as f:
                f.write(MODULE_CONF.format(client=client, heard=self.heard_path))
        socket = os.path.join(conf, "speechd.sock")
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        self._spawn(["speech-dispatcher", "--run-single", "--config-dir", conf,
                     "--communication-method", "unix_socket", "--socket-path", socket,
                     "--timeout", "0", "--pid-file", os.path.join(conf, "speechd.pid")],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: os.path.exists(socket), timeout=15):
            raise RuntimeError("speech-dispatcher did not start")

    def _start_braille_display(self):
        """BRLTTY with its TTY driver on a pseudo-terminal: the display's
        cells are drawn there as text, which the session keeps."""
        # The session keeps its own end of the terminal open: with no one on
        # it, reading the other end would fail until BRLTTY opens it.
        self.display_master, self.display_slave = pty.openpty()
        terminal = os.ttyname(self.display_slave)
        self.display_text = b""
        self._display_lock = threading.Lock()
        number = _free_brlapi_number()
        host = "127.0.0.1:%d" % number
        self.env["BRLAPI_HOST"] = host
        self.env["BRLAPI_AUTH"] = "none"
        log = os.path.join(self.root, "brltty.out")
        with open(log, "wb") as out:
            self._spawn(["brltty", "-n", "-e", "-b", "tt", "-d", terminal, "-x", "no", "-s", "no",
                         "-A", "auth=none,host=" + host, "-f", "/dev/null"],
                        stdout=out, stderr=subprocess.STDOUT)
        threading.Thread(target=self._read_display, daemon=True).start()
        if not wait_until(lambda: b"no screen" in self.display_text, timeout=20):
            with open(log, "rb") as f:
                raise RuntimeError("BRLTTY did not draw its display:\n%r\n%s"
                                   % (self.display_text[-500:], f.read().decode("utf-8", "replace")[-2000:]))

    def _read_display(self):
        while True:
            try:
                chunk = os.read(self.display_master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self._display_lock:
                self.display_text += chunk

    def braille(self, since=0):
        """What the display drew from byte since on, as text."""
        with self._display_lock:
            return self.display_text[since:].decode("utf-8", "replace")

    def braille_mark(self):
        with self._display_lock:
            return len(self.display_text)

    def _start_orca(self):
        prefs = os.path.join(self.root, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            f.write(ORCA_SETTINGS)
        self.orca_log = os.path.join(self.root, "orca.out")
        with open(self.orca_log, "wb") as out:
            self.orca = self._spawn(["orca", "--user-prefs", prefs],
                                    stdout=out, stderr=subprocess.STDOUT)
        # Orca greets the user once its speech is up.
        if not self.wait_heard(lambda client, text: client == "orca", timeout=40):
            raise RuntimeError("Orca did not speak; its output:\n" + self._orca_output())

    def _orca_output(self):
        with open(self.orca_log, "rb") as f:
            return f.read().decode("utf-8", "replace")[-4000:]

    # -- what was heard ----------------------------------------------------

    def heard(self, since=0):
        """(client, text) pairs in the order speech-dispatcher synthesised them."""
        with open(self.heard_path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        out = []
        for line in lines[:-1]:
            client, _, text = line.partition("\t")
            out.append((client, text))
        return out[since:]

    def mark(self):
        return len(self.heard())

    def wait_heard(self, match, since=0, timeout=20):
        """The first (client, text) after since for which match is true."""
        def find():
            for client, text in self.heard(since):
                if match(client, text):
                    return (client, text)
            return None
        return wait_until(find, timeout=timeout)
