"""The Debian package that CPack makes: its files, its control fields and
dependencies, and that it installs, starts and goes away cleanly. It is
installed into a scratch root with a package database of its own
(`dpkg --root`), never into the real system.

Usage: python3 test_deb.py BUILD_DIR VERSION
"""

import os
import re
import sys
import unittest

import pkgkit

BUILD, VERSION = pkgkit.parse_arguments()

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2ekit  # noqa: E402  (the end-to-end tests' X server session)

# Debian packages the program needs at run time: the libraries it links
# and the fonts it opens by name.
RUNTIME_PACKAGES = {"libsdl2-2.0-0", "libfreetype6", "libfontconfig1", "libsndfile1",
                    "fonts-liberation2", "fonts-cabin", "fonts-open-sans", "fonts-oxygen"}


def parse_depends(field):
    """[(name, relation or None, version or None)] of a Depends field with
    no alternatives."""
    result = []
    for item in field.split(","):
        match = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]+)(?:\s*\((<<|<=|=|>=|>>)\s*(\S+)\))?\s*",
                             item)
        if match is None:
            raise AssertionError(f"cannot read dependency {item!r} in {field!r}")
        result.append(match.groups())
    return result


def owning_package(library_path):
    """The installed Debian package that ships a library. Debian 12 has
    merged /usr, so dpkg may know the file by either name."""
    names = [library_path]
    if library_path.startswith("/usr/"):
        names.append(library_path[len("/usr"):])
    else:
        names.append("/usr" + library_path)
    for name in names:
        done = pkgkit.run("dpkg-query", "-S", name, check=False)
        if done.returncode == 0:
            return done.stdout.split(":")[0]
    raise AssertionError(f"no installed package ships {library_path}")


class DebianPackageTest(pkgkit.TemporaryFolderTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deb = pkgkit.build_deb(BUILD, os.path.join(cls.tmp, "out"))

    def field(self, name):
        return pkgkit.run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def contents(self):
        """{path without the leading "./": (mode, owner)} of the package's files."""
        listing = pkgkit.run("dpkg-deb", "-c", self.deb).stdout
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.removeprefix("./").rstrip("/")] = (mode, owner)
        return entries

    def test_file_name_is_debians(self):
        self.assertEqual(os.path.basename(self.deb),
                         f"zarvento_{VERSION}_{pkgkit.architecture()}.deb")

    def test_holds_exactly_the_installed_files_owned_by_root(self):
        entries = self.contents()
        files = {path for path, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertEqual(files, {"usr/" + path for path in pkgkit.INSTALLED_FILES})
        self.assertEqual({owner for _, owner in entries.values()}, {"root/root"})
        self.assertEqual(entries["usr/bin/zarvento"][0], "-rwxr-xr-x")

    def test_binary_is_stripped(self):
        unpacked = os.path.join(self.tmp, "unpacked")
        pkgkit.run("dpkg-deb", "-x", self.deb, unpacked)
        sections = pkgkit.run("readelf", "-S", "-W", os.path.join(unpacked, "usr/bin/zarvento"))
        self.assertNotIn(".debug_info", sections.stdout)
        self.assertNotIn(".symtab", sections.stdout)

    def test_control_fields(self):
        for name, value in (("Package", "zarvento"), ("Version", VERSION),
                            ("Architecture", pkgkit.architecture()), ("Section", "sound"),
                            ("Priority", "optional")):
            with self.subTest(field=name):
                self.assertEqual(self.field(name), value)
        self.assertRegex(self.field("Maintainer"), r"^Zarvento developers <[^@>]+@[^>]+>$")
        summary, _, extended = self.field("Description").partition("\n")
        self.assertTrue(summary.strip())
        self.assertTrue(extended.strip())

    def test_has_no_maintainer_scripts(self):
        # Nothing but dpkg creates or removes files: removal leaves none behind.
        control = os.path.join(self.tmp, "control")
        pkgkit.run("dpkg-deb", "-e", self.deb, control)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])

    def test_depends_on_the_runtime_packages(self):
        names = {name for name, _, _ in parse_depends(self.field("Depends"))}
        self.assertLessEqual(RUNTIME_PACKAGES, names)

    def test_recommends_the_sound_theme_and_the_wayland_frame_plugin(self):
        names = {name for name, _, _ in parse_depends(self.field("Recommends"))}
        self.assertLessEqual({"sound-theme-freedesktop", "libdecor-0-plugin-1-cairo"}, names)

    def test_depends_on_every_linked_library(self):
        # Each library the binary needs directly comes from a package it depends on.
        binary = os.path.join(BUILD, "zarvento")
        needed = re.findall(r"NEEDED\s+(\S+)", pkgkit.run("objdump", "-p", binary).stdout)
        resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", pkgkit.run("ldd", binary).stdout,
                                   re.MULTILINE))
        names = {name for name, _, _ in parse_depends(self.field("Depends"))}
        self.assertTrue(needed)
        for library in needed:
            with self.subTest(library=library):
                self.assertIn(owning_package(resolved[library]), names)

    def test_dependencies_are_met_by_the_installed_debian_packages(self):
        # Names and version bounds that Debian 12's packages satisfy.
        for name, relation, version in parse_depends(self.field("Depends")):
            with self.subTest(package=name):
                done = pkgkit.run("dpkg-query", "-W", "-f=${db:Status-Abbrev} ${Version}", name,
                                  check=False)
                status, _, installed = done.stdout.partition(" ")
                installed = installed.strip()
                self.assertEqual(status.strip(), "ii", f"{name} is not installed here")
                if relation:
                    met = pkgkit.run("dpkg", "--compare-versions", installed, relation, version,
                                     check=False)
                    self.assertEqual(met.returncode, 0,
                                     f"{name} {installed} is not {relation} {version}")

    def test_installs_and_is_removed_and_purged_without_a_trace(self):
        root = pkgkit.ScratchRoot(os.path.join(self.tmp, "cycle"))
        root.dpkg("-i", self.deb)
        self.assertEqual(root.status("zarvento"), "install ok installed")
        expected = {os.path.join("usr", path) for path in pkgkit.INSTALLED_FILES}
        self.assertEqual(root.files_outside_database(), expected)
        listed = pkgkit.run("dpkg-query", f"--admindir={root.admin}", "-L", "zarvento").stdout
        self.assertLessEqual({"/" + path for path in expected}, set(listed.split()))

        root.dpkg("-r", "zarvento")
        self.assertEqual(root.files_outside_database(), set())
        self.assertEqual(os.listdir(root.path), ["var"])  # no empty folders left either
        root.dpkg("-P", "zarvento")
        self.assertIn(root.status("zarvento"), (None, "unknown ok not-installed"))

    def test_installed_binary_opens_its_window(self):
        root = pkgkit.ScratchRoot(os.path.join(self.tmp, "run"))
        root.dpkg("-i", self.deb)
        binary = os.path.join(root.path, "usr/bin/zarvento")
        with open(os.path.join(root.path, "usr/share/applications/zarvento.desktop")) as f:
            wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.MULTILINE).group(1)
        with e2ekit.Session(binary) as session:
            by_name = session.x("xdotool", "search", "--name", "^Zarvento$").split()
            self.assertIn(str(session.wid), by_name)
            # Desktops match the window to its launcher by the class.
            self.assertIn(f'"{wm_class}"', session.prop("WM_CLASS"))
            self.assertIsNone(session.program.poll())

if __name__ == "__main__":
    unittest.main(verbosity=2)
