"""Player tests that listen at a private PulseAudio server: one server for
the whole class (the accessibility client binds to the first session's bus),
its sinks kept running in real time, and each test's player pointed at it."""

from harness import PlayerTestCase
from sound import PrivatePulse, PulseUnavailable

CLIENT_VARIABLES = ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "SDL_AUDIODRIVER", "ALSA_CONFIG_PATH")


class PulsePlayerTestCase(PlayerTestCase):
    # Sinks besides "main": name -> description.
    extra_sinks = {}

    @classmethod
    def setUpClass(cls):
        cls.pulse, cls.no_pulse = None, ""
        try:
            cls.pulse = PrivatePulse()
            for name, description in cls.extra_sinks.items():
                cls.pulse.add_sink(name, description)
            for sink in ("main", *cls.extra_sinks):
                cls.pulse.keep_real_time(sink)
        except PulseUnavailable as e:
            cls.no_pulse = str(e)
        try:
            super().setUpClass()
        except Exception:
            if cls.pulse:
                cls.pulse.close()
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.pulse:
            cls.pulse.close()

    def use_pulse(self):
        """The player of this test plays through the private server; skipped
        when it could not be started."""
        if not self.pulse:
            self.skipTest(self.no_pulse)
        self.s.env.update(self.pulse.client_env)
        self.s.env["SDL_AUDIODRIVER"] = "pulseaudio"

    def tearDown(self):
        super().tearDown()
        for name in CLIENT_VARIABLES:
            self.s.env.pop(name, None)
