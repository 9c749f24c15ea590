import os
import sqlite3
import time
import unittest

from harness import PlayerTestCase, wait_until
from media import make_tone


class SchedulerTest(PlayerTestCase):
    """The check runs every half second and a duration minute lasts 2 s."""

    def setUp(self):
        super().setUp()
        self.s.env["CORVANE_SCHEDULER_CHECK_MS"] = "500"
        self.s.env["CORVANE_SCHEDULER_MINUTE_MS"] = "2000"
        self.folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(self.folder, exist_ok=True)
        self.recordings = os.path.join(self.s.media, "recordings")
        os.makedirs(self.recordings)
        with open(os.path.join(self.folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[Recording]\nPath=%s\nFormat=0\n" % self.recordings)

    def tearDown(self):
        for name in ("CORVANE_SCHEDULER_CHECK_MS", "CORVANE_SCHEDULER_MINUTE_MS"):
            self.s.env.pop(name, None)
        super().tearDown()

    def db(self):
        path = os.path.join(self.folder, "Corvane.db")
        self.assertTrue(wait_until(lambda: os.path.exists(path)), path)
        return sqlite3.connect(path, timeout=10)

    def insert(self, name, action, path, seconds_ahead, duration=0, stop_action=0):
        db = self.db()
        wait_until(lambda: db.execute(
            "SELECT count(*) FROM sqlite_master WHERE name='scheduled_events'").fetchone()[0] == 1)
        cur = db.execute(
            "INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id,"
            " scheduled_time, repeat_type, enabled, last_run, duration, stop_action)"
            " VALUES (?, ?, 0, ?, 0, ?, 0, 1, 0, ?, ?)",
            (name, action, path, int(time.time()) + seconds_ahead, duration, stop_action))
        db.commit()
        row_id = cur.lastrowid
        db.close()
        return row_id

    def row(self, row_id):
        db = self.db()
        r = db.execute("SELECT enabled, last_run, scheduled_time FROM scheduled_events WHERE id = ?",
                       (row_id,)).fetchone()
        db.close()
        return r

    def status(self):
        return self.s.status_bar_texts() or ["", "", ""]

    def test_due_event_plays_records_and_its_duration_stops_both(self):
        tone = make_tone(os.path.join(self.s.media, "evening.wav"), 30, title="Evening Tone")
        self.s.launch()
        row_id = self.insert("Evening", 2, tone, 2, duration=1, stop_action=0)
        self.assertFalse(self.s.wait_spoken("Scheduled event:", timeout=1), self.s.spoken())
        self.assertTrue(self.s.wait_spoken("Scheduled event: Evening", timeout=10), self.s.spoken())
        started = time.monotonic()
        self.assertTrue(wait_until(lambda: self.status()[2].endswith(" | REC")), self.status())
        self.assertIn("Evening Tone", self.s.xdotool("getwindowname", self.s.find_windows()[0]))
        enabled, last_run, _ = self.row(row_id)
        self.assertEqual(enabled, 0)
        self.assertGreater(last_run, 0)

        self.assertTrue(self.s.wait_spoken("Scheduled event ended", timeout=10), self.s.spoken())
        self.assertGreater(time.monotonic() - started, 1.0)
        self.assertTrue(wait_until(lambda: self.status()[2].startswith("Stopped")), self.status())
        files = wait_until(lambda: [f for f in os.listdir(self.recordings)
                                    if f.endswith(".wav") and not f.startswith(".")])
        self.assertEqual(len(files), 1, os.listdir(self.recordings))
        # About 2 s of a mono 16-bit 44.1 kHz tone.
        self.assertGreater(os.path.getsize(os.path.join(self.recordings, files[0])), 80000)
        self.assertEqual(sum("Scheduled event: Evening" in l for l in self.s.spoken()), 1)

    def test_recording_only_event_is_muted_and_its_end_keeps_playing(self):
        tone = make_tone(os.path.join(self.s.media, "night.wav"), 30)
        self.s.launch()
        self.insert("Night", 1, tone, 1, duration=1, stop_action=2)
        self.assertTrue(self.s.wait_spoken("Scheduled event: Night", timeout=10), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.status()[2].endswith(" | REC")), self.status())
        self.assertTrue(self.s.wait_spoken("Scheduled recording ended", timeout=10), self.s.spoken())
        self.assertTrue(wait_until(lambda: self.status()[2].startswith("Playing")), self.status())
        self.assertFalse(self.status()[2].endswith(" | REC"), self.status())
        self.assertTrue(wait_until(lambda: os.listdir(self.recordings)), self.recordings)
        self.assertFalse(any("Muted" in l for l in self.s.spoken()), self.s.spoken())

    def test_event_whose_file_has_gone_is_reported_and_announced(self):
        self.s.launch()
        gone = os.path.join(self.s.media, "gone.wav")
        row_id = self.insert("Lost", 0, gone, 1)
        self.assertTrue(wait_until(lambda: any(l.startswith("BOX ") and "Cannot play file:" in l
                                               and "gone.wav" in l for l in self.s.spoken()), timeout=10),
                        self.s.spoken())
        self.s.key("Return")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Scheduled event: Lost", timeout=10), self.s.spoken())
        self.assertEqual(self.row(row_id)[0], 0)
        self.assertEqual(self.s.spoken().count("SPEAK 1 Scheduled event: Lost"), 1)

    def test_event_added_by_keys_is_listed_toggled_and_removed(self):
        tone = make_tone(os.path.join(self.s.media, "keys.wav"), 5)
        self.s.launch()
        self.s.key("ctrl+s")
        self.assertTrue(wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name", "^Scheduler$")),
                        "no Scheduler dialog")
        self.s.key("alt+a")
        add = wait_until(lambda: self.s.xdotool("search", "--onlyvisible", "--name", "^Add Scheduled Event$"))
        self.assertTrue(add)
        app = self.s.accessible_app()
        names = {name for role, name, _ in self.s.accessible_nodes(app)
                 if role in ("text", "combo box", "check box")}
        for label in ("Name:", "Action:", "Source:", "File:", "Date:", "Time:", "Repeat:", "Duration:",
                      "Stop:", "Enabled"):
            self.assertIn(label, names)
        # The name has the focus; the labels' mnemonics reach the other fields.
        self.s.xdotool("type", "--delay", "20", "Keys event")
        for mnemonic, text in (("alt+f", tone), ("alt+d", "2030-01-02"), ("alt+t", "7:05"), ("alt+u", "-5")):
            self.s.xdotool("key", mnemonic, "ctrl+a")
            self.s.xdotool("type", "--delay", "20", text)
        self.s.xdotool("key", "Return")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Schedule added"), self.s.spoken())
        db = self.db()
        rows = db.execute("SELECT name, source_path, scheduled_time, duration, enabled FROM scheduled_events").fetchall()
        db.close()
        self.assertEqual(len(rows), 1, rows)
        name, path, when, duration, enabled = rows[0]
        self.assertEqual((name, path, duration, enabled), ("Keys event", tone, 0, 1))
        self.assertEqual(time.strftime("%Y-%m-%d %H:%M", time.localtime(when)), "2030-01-02 07:05")

        self.s.xdotool("key", "Return")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Disabled"), self.s.spoken())
        db = self.db()
        self.assertEqual(db.execute("SELECT enabled FROM scheduled_events").fetchone()[0], 0)
        db.close()
        self.s.xdotool("key", "Delete")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Schedule removed"), self.s.spoken())
        db = self.db()
        self.assertEqual(db.execute("SELECT count(*) FROM scheduled_events").fetchone()[0], 0)
        db.close()
        self.s.xdotool("key", "Escape")
        self.assertTrue(wait_until(lambda: not self.s.xdotool("search", "--onlyvisible", "--name", "^Scheduler$")))


if __name__ == "__main__":
    unittest.main()
