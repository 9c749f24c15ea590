"""Help > Audit dialog layout measures the Options dialog in the current
language; the shipped layout must have nothing cut off in either."""
import os
import unittest

from harness import PlayerTestCase, wait_until


class LayoutAuditTest(PlayerTestCase):
    def run_audit(self):
        app = self.s.accessible_app()
        items = [n for role, name, n in self.s.accessible_nodes(app)
                 if role == "menu item" and name.startswith(("Audit dialog layout", "Vérifier"))]
        self.assertTrue(items, "no audit menu item")
        items[0].queryAction().doAction(0)
        return wait_until(lambda: [l for l in self.s.spoken() if l.startswith("BOX ")], timeout=15)

    def test_no_control_is_cut_off_in_english_or_french(self):
        for language in ("en", "fr"):
            with self.subTest(language=language):
                self.s.new_profile()
                folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
                os.makedirs(folder)
                with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
                    f.write("[General]\nLanguage=%s\n" % language)
                self.s.launch()
                boxes = self.run_audit()
                self.assertEqual(len(boxes), 1, boxes)
                self.assertTrue(boxes[0].startswith("BOX "), boxes)
                # The "nothing found" box, in whichever language, with no report lines.
                self.assertNotIn("px", boxes[0], boxes[0])


if __name__ == "__main__":
    unittest.main()
