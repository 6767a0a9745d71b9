"""An accessibility bus of the test's own, and a screen reader's client on it.

AccessibilityBus starts, in a temporary folder, a private D-Bus session
(dbus-daemon) and on it at-spi-bus-launcher (Debian's at-spi2-core), which
starts the accessibility bus; the registry daemon (at-spi2-registryd) is
started on that bus when first asked for. Pass `env` to the program (e2ekit's
Session(env=...)) and it finds the bus as on a desktop. `probe` runs
atspi_probe.py, a real AT-SPI client (pyatspi), against it.

Every process it starts runs in a group of its own, ended as a whole, and
dies with the test.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2ekit import Session, Started, _die_with_parent, wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_probe.py")


SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _python_with_pyatspi():
    """An interpreter that has Debian's pyatspi: this one, or the system's."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and subprocess.run([python, "-c", "import pyatspi"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).returncode == 0:
            return python
    raise RuntimeError("no Python with pyatspi (Debian: python3-pyatspi)")


class AccessibilityBus(Started):
    def __init__(self, launcher=True):
        """`launcher`: False gives a session bus with no accessibility bus on
        it, as on a desktop without at-spi2-core."""
        self.launcher = launcher
        self.tmp = None
        self.address = None
        self._processes = []
        self._python = None

    @property
    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def _env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS",
                            "DBUS_SESSION_BUS_ADDRESS")}
        for folder in ("home", "run", "data"):
            os.makedirs(os.path.join(self.tmp, folder), mode=0o700, exist_ok=True)
        # The launcher reads the desktop's settings schemas; keep its settings
        # in memory, away from any user's.
        env.update(HOME=os.path.join(self.tmp, "home"), XDG_RUNTIME_DIR=os.path.join(self.tmp, "run"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "data"), GSETTINGS_BACKEND="memory")
        if self.address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return env

    def _spawn(self, name, argv, **kwargs):
        with open(os.path.join(self.tmp, name + ".log"), "wb") as log:
            process = subprocess.Popen(argv, start_new_session=True, stderr=log,
                                       preexec_fn=_die_with_parent, env=self._env(), **kwargs)
        self._processes.append(process)
        return process

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="zarvento-a11y-")
        socket = os.path.join(self.tmp, "session.socket")
        # A session bus that starts no services by itself: what runs on it is
        # what the test starts.
        config = os.path.join(self.tmp, "session.conf")
        with open(config, "w") as f:
            f.write(SESSION_CONFIG.format(socket=socket))
        daemon = self._spawn("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                             "--print-address"],
                             stdout=subprocess.PIPE)
        line = daemon.stdout.readline().decode().strip()
        if not line:
            raise RuntimeError("dbus-daemon gave no address")
        self.address = line
        if not self.launcher:
            return
        # The registry daemon it starts greets on standard output.
        self._spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"],
                    stdout=subprocess.DEVNULL)

        def answers():
            return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                   "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self._env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=10).returncode == 0
        wait_until(answers, 30, interval=0.2, what="the accessibility bus")

    def close(self):
        for process in reversed(self._processes):
            Session._end(process)
            if process.stdout:
                process.stdout.close()
        self._processes.clear()
        if self.tmp and not os.environ.get("KEEP_E2E"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def probe(self, app, *args, timeout=60):
        """Runs one atspi_probe.py command; its JSON answer."""
        if self._python is None:
            self._python = _python_with_pyatspi()
        done = subprocess.run([self._python, PROBE, app, *map(str, args)], env=self._env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"atspi_probe {' '.join(map(str, args))} failed: "
                               f"{done.stderr.decode(errors='replace').strip()}")
        return json.loads(done.stdout)


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def named(tree, name, role=None):
    """The node with that name (and role), or None."""
    for node in walk(tree):
        if node["name"] == name and (role is None or node["role"] == role):
            return node
    return None
