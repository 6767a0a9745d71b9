"""`cmake --install` puts a valid desktop application under the prefix:
the files, a desktop entry and AppStream metadata that the freedesktop and
AppStream validators accept, icons, and a man page that renders cleanly.

Usage: python3 test_install_tree.py BUILD_DIR VERSION
"""

import configparser
import gzip
import os
import re
import struct
import unittest
import xml.etree.ElementTree as ET

import pkgkit

BUILD, VERSION = pkgkit.parse_arguments()


class InstallTreeTest(pkgkit.TemporaryFolderTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.destdir = os.path.join(cls.tmp, "dest")
        pkgkit.install_to(BUILD, cls.destdir)
        cls.usr = cls.destdir + pkgkit.PREFIX

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def desktop_entry(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str  # keys are case-sensitive
        entry.read(self.path("share/applications/zarvento.desktop"), encoding="utf-8")
        return entry["Desktop Entry"]

    def metainfo(self):
        return ET.parse(self.path("share/metainfo/org.zarvento.zarvento.metainfo.xml")).getroot()

    def test_installs_exactly_the_application_files(self):
        self.assertEqual(pkgkit.files_under(self.usr), pkgkit.INSTALLED_FILES)
        self.assertEqual(os.listdir(self.destdir), [pkgkit.PREFIX.strip("/")])
        self.assertTrue(os.access(self.path("bin/zarvento"), os.X_OK))

    def test_desktop_entry_passes_desktop_file_validate(self):
        done = pkgkit.run("desktop-file-validate", self.path("share/applications/zarvento.desktop"))
        self.assertEqual(done.stdout + done.stderr, "")  # not even hints

    def test_desktop_entry_has_the_launcher_keys(self):
        entry = self.desktop_entry()
        for key, value in (("Type", "Application"), ("Name", "Zarvento"), ("Exec", "zarvento"),
                           ("Icon", "zarvento"), ("Terminal", "false"),
                           ("StartupWMClass", "zarvento")):
            with self.subTest(key=key):
                self.assertEqual(entry.get(key), value)
        for key in ("Comment", "Keywords", "GenericName"):
            with self.subTest(key=key):
                self.assertTrue(entry.get(key, "").strip())
        categories = entry["Categories"].rstrip(";").split(";")
        self.assertLessEqual({"AudioVideo", "Audio", "Music"}, set(categories))

    def test_desktop_entry_names_the_installed_binary_and_icons(self):
        entry = self.desktop_entry()
        self.assertTrue(os.path.isfile(self.path(os.path.join("bin", entry["Exec"].split()[0]))))
        icon = entry["Icon"]
        for relative in (f"share/icons/hicolor/32x32/apps/{icon}.png",
                         f"share/icons/hicolor/scalable/apps/{icon}.svg"):
            with self.subTest(icon=relative):
                self.assertTrue(os.path.isfile(self.path(relative)))

    def test_metainfo_passes_appstreamcli_validate_tree(self):
        # validate-tree also checks that the launchable's desktop entry is there.
        done = pkgkit.run("appstreamcli", "validate-tree", "--no-net", "--pedantic", self.destdir)
        issues = [line for line in done.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
        self.assertEqual(issues, [], done.stdout)

    def test_metainfo_points_at_what_is_installed(self):
        root = self.metainfo()
        self.assertEqual(root.get("type"), "desktop-application")
        launchables = root.findall("launchable[@type='desktop-id']")
        self.assertEqual([l.text for l in launchables], ["zarvento.desktop"])
        self.assertTrue(os.path.isfile(self.path("share/applications/" + launchables[0].text)))
        self.assertEqual([b.text for b in root.findall("provides/binary")], ["zarvento"])
        self.assertIsNotNone(root.find("content_rating[@type='oars-1.1']"))

    def test_metainfo_lists_this_version_as_the_newest_release(self):
        releases = self.metainfo().findall("releases/release")
        self.assertTrue(releases)
        self.assertEqual(releases[0].get("version"), VERSION)
        self.assertRegex(releases[0].get("date", ""), r"^\d{4}-\d{2}-\d{2}$")

    def test_icons_are_the_promised_size_and_format(self):
        with open(self.path("share/icons/hicolor/32x32/apps/zarvento.png"), "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(head[12:16], b"IHDR")
        self.assertEqual(struct.unpack(">II", head[16:24]), (32, 32))
        svg = ET.parse(self.path("share/icons/hicolor/scalable/apps/zarvento.svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_man_page_renders_without_warnings(self):
        page = self.path("share/man/man1/zarvento.1.gz")
        done = pkgkit.run("man", "--warnings", "-E", "UTF-8", "-l", page,
                          env={**os.environ, "MANWIDTH": "80"})
        self.assertEqual(done.stderr, "")
        self.assertIn("zarvento - a desktop metronome", done.stdout)
        # The NAME line that mandb puts into the whatis database.
        whatis = pkgkit.run("lexgrog", page).stdout
        self.assertIn('"zarvento - a desktop metronome"', whatis)

    def test_man_page_is_section_1_of_this_version(self):
        with gzip.open(self.path("share/man/man1/zarvento.1.gz"), "rt", encoding="utf-8") as f:
            heading = next(line for line in f if line.startswith(".TH "))
        self.assertRegex(heading, r'^\.TH ZARVENTO 1 \S+ "Zarvento ' + re.escape(VERSION) + '"')

    def test_changelog_starts_with_this_version(self):
        with gzip.open(self.path("share/doc/zarvento/changelog.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertTrue(first.startswith(f"zarvento ({VERSION}) "), first)


if __name__ == "__main__":
    unittest.main(verbosity=2)
