"""The program in French: the menu bar read through AT-SPI, a command's
spoken text and the layout audit's answer, all French."""
import os
import unittest

from harness import PlayerTestCase, wait_until


class FrenchInterfaceTest(PlayerTestCase):
    def setUp(self):
        super().setUp()
        folder = os.path.join(self.s.env["XDG_CONFIG_HOME"], "Corvane")
        os.makedirs(folder)
        with open(os.path.join(folder, "Corvane.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\nLanguage=fr\n")
        self.s.launch()
        self.app = self.s.accessible_app()
        self.assertIsNotNone(self.app, "the program is not on the accessibility bus")

    def menu_items(self):
        return {name: node for role, name, node in self.s.accessible_nodes(self.app)
                if role in ("menu item", "check menu item")}

    def test_menu_bar_reads_french(self):
        bar = [node for role, _, node in self.s.accessible_nodes(self.app) if role == "menu bar"][0]
        self.assertEqual([bar.getChildAtIndex(i).name for i in range(bar.childCount)],
                         ["Fichier", "Lecture", "Vidéo", "Aide"])
        items = self.menu_items()
        for label in ("Ouvrir...", "Ajouter un dossier...", "Quitter", "Lire", "Lecture/Pause",
                      "Lecture aléatoire", "Reculer", "Augmenter le volume", "Dire la durée totale",
                      "Plein écran", "Manuel", "Vérifier la mise en page des dialogues...", "(Vide)"):
            self.assertIn(label, items)
        for english in ("Open...", "Exit", "Play/Pause", "Shuffle", "Manual"):
            self.assertNotIn(english, items)
        texts = wait_until(lambda: self.s.status_bar_texts(), timeout=10)
        self.assertEqual(texts, ["--:-- / --:--", "Vol: 100%", "Arrêté"])

    def test_mute_is_spoken_in_french(self):
        self.s.key("u")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Son coupé"), self.s.spoken())
        self.s.key("u")
        self.assertTrue(self.s.wait_spoken("SPEAK 1 Son rétabli"), self.s.spoken())

    def test_layout_audit_answers_in_french_with_nothing_cut(self):
        items = self.menu_items()
        items["Vérifier la mise en page des dialogues..."].queryAction().doAction(0)
        boxes = wait_until(lambda: [l for l in self.s.spoken() if l.startswith("BOX ")], timeout=15)
        self.assertEqual(boxes, ["BOX Vérification de la mise en page: Aucun contrôle tronqué."])


if __name__ == "__main__":
    unittest.main()
