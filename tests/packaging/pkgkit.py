"""Shared by the packaging tests: what gets installed, and how to install it.

Each test script is run by ctest as
    python3 SCRIPT BUILD_DIR VERSION
with the configured build folder (already built) and the project's version.
Python standard library only, plus cmake, cpack and dpkg's tools.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# Every file that installing Zarvento puts under the prefix, and nothing else.
INSTALLED_FILES = {
    "bin/zarvento",
    "share/applications/zarvento.desktop",
    "share/icons/hicolor/32x32/apps/zarvento.png",
    "share/icons/hicolor/scalable/apps/zarvento.svg",
    "share/metainfo/org.zarvento.zarvento.metainfo.xml",
    "share/man/man1/zarvento.1.gz",
    "share/doc/zarvento/copyright",
    "share/doc/zarvento/changelog.gz",
}

PREFIX = "/usr"


def parse_arguments():
    """Takes BUILD_DIR and VERSION off sys.argv, leaving unittest's own."""
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} BUILD_DIR VERSION [unittest options]")
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    del sys.argv[1:3]
    return build, version


def run(*argv, env=None, check=True):
    """Runs a command; returns its CompletedProcess with text output."""
    done = subprocess.run(list(argv), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=60)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({done.returncode}):\n"
                             f"{done.stdout}{done.stderr}")
    return done


def files_under(root):
    """Paths of the files and links under `root`, relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def install_to(build, destdir):
    """`cmake --install` with prefix /usr, staged under `destdir`."""
    run("cmake", "--install", build, "--prefix", PREFIX, env={**os.environ, "DESTDIR": destdir})


def build_deb(build, outdir):
    """Runs CPack on the build into `outdir`; returns the package's path."""
    run("cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", outdir)
    debs = [name for name in os.listdir(outdir) if name.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError(f"expected one .deb in the output, found {debs}")
    return os.path.join(outdir, debs[0])


def architecture():
    return run("dpkg", "--print-architecture").stdout.strip()


class ScratchRoot:
    """An empty root for `dpkg --root`: a package database of its own, so
    installing and removing touches nothing of the real system. The
    package's dependencies are not in it, hence --force-depends."""

    def __init__(self, parent):
        self.path = os.path.join(parent, "root")
        self.admin = os.path.join(self.path, "var", "lib", "dpkg")
        self.log = os.path.join(parent, "dpkg.log")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.admin, sub))
        for name in ("status", "available"):
            open(os.path.join(self.admin, name), "w").close()

    def dpkg(self, *argv):
        return run("dpkg", f"--root={self.path}", f"--log={self.log}", "--force-depends",
                   "--force-not-root", *argv)

    def status(self, package):
        """dpkg's Status of the package here, or None when it knows none."""
        done = run("dpkg-query", f"--admindir={self.admin}", "-W", "-f=${Status}", package,
                   check=False)
        return done.stdout.strip() if done.returncode == 0 else None

    def files_outside_database(self):
        return {path for path in files_under(self.path)
                if not path.startswith(os.path.join("var", "lib", "dpkg") + os.sep)}


class TemporaryFolderTest(unittest.TestCase):
    """A test case class with one temporary folder for all its tests."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zarvento-packaging-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)
