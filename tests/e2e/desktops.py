"""Desktops for the end-to-end tests, started by the kit like Xvfb is.

  WindowManagerSession  Xvfb with a window manager (openbox, metacity,
                        xfwm4) and, optionally, an XSETTINGS manager
                        (xsettingsd) publishing the given settings;
  SwaySession           sway, the tiling Wayland compositor, on its headless
                        back end: a mouse through its virtual-pointer
                        protocol (wayland_pointer), screenshots through its
                        screencopy (grim), its tree through swaymsg;
  WestonHeadlessSession weston's headless back end, a compositor without a
                        seat, optionally beside an Xvfb.

Each is an e2ekit.Session: the same process handling, clicks, screenshots
and geometry, in the compositor's terms where it has no X server.
"""

import json
import os
import pwd
import shutil
import subprocess

from e2ekit import Image, Session, wait_until, x_display
from wayland_pointer import VirtualPointer

# How each window manager is started on a display of its own.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "metacity": ["metacity", "--replace"],
    "xfwm4": ["xfwm4", "--replace", "--compositor=off"],
}


def selection_owner(display_name, selection):
    """The window owning an X selection, or 0, through libX11."""
    with x_display(display_name) as (x11, display):
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, selection.encode(), 0))


class WindowManagerSession(Session):
    """`wm`: a name from WINDOW_MANAGERS, or None for none; `xsettings`:
    {name: string value} for an XSETTINGS manager to publish."""

    def __init__(self, binary, wm="openbox", xsettings=None, **kwargs):
        super().__init__(binary, **kwargs)
        self.wm = wm
        self.xsettings = xsettings

    def _start_display(self):
        super()._start_display()
        # The window managers find their themes and settings schemas in the
        # system's data folders (the program keeps the empty ones).
        env = {**self.base_env(), "DISPLAY": self.display, "GSETTINGS_BACKEND": "memory",
               "XDG_DATA_DIRS": "/usr/local/share:/usr/share", "NO_AT_BRIDGE": "1"}
        if self.xsettings:
            config = self._path("xsettingsd.conf")
            with open(config, "w") as f:
                for name, value in self.xsettings.items():
                    f.write(f'{name} "{value}"\n')
            self._spawn("xsettingsd", ["xsettingsd", "-c", config], env=env)
            wait_until(lambda: selection_owner(self.display, "_XSETTINGS_S0"), 10,
                       what="the XSETTINGS manager")
        if self.wm:
            self._spawn(self.wm, WINDOW_MANAGERS[self.wm], env=env)
            wait_until(self._wm_running, 15, interval=0.1, what=f"{self.wm} to manage the screen")
            self._settle_wm()

    def _wm_running(self):
        return "window id #" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

    def _settle_wm(self):
        """A window manager announces itself (its check window) before it has
        finished starting, and a window mapped in between can be lost: openbox
        left one unmanaged and unmapped, xfwm4 framed one without focusing it.
        On a desktop the program starts long after: so another program's
        window is opened until one is managed, then closed, and the program's
        window meets a window manager in its stride, with nothing focused."""
        env = {**self.base_env(), "DISPLAY": self.display}
        for _ in range(5):
            probe = self._spawn("probe", ["xlogo", "-geometry", "40x40+0+0"], env=env)
            try:
                wait_until(lambda: self.root_windows("_NET_CLIENT_LIST"), 5, interval=0.1)
                break
            except TimeoutError:
                pass  # lost at the start: another try
            finally:
                self._end(probe)
        else:
            raise TimeoutError(f"{self.wm} managed no window in five tries")
        wait_until(lambda: not self.root_windows("_NET_CLIENT_LIST"), 15, interval=0.1,
                   what=f"{self.wm} to let the first window go")

    def root_windows(self, name):
        """The window ids in a root window property (_NET_CLIENT_LIST …)."""
        out = self.x("xprop", "-root", name)
        _, _, values = out.partition("#")
        return [int(v.strip(), 16) for v in values.split(",") if v.strip().startswith("0x")]

    def active_window(self):
        ids = self.root_windows("_NET_ACTIVE_WINDOW")
        return ids[0] if ids else 0

    def open_other_window(self):
        """Starts another program's window (xlogo) and makes it the active
        one; returns its id."""
        self._spawn("xlogo", ["xlogo", "-geometry", "300x300+20+20"],
                    env={**self.base_env(), "DISPLAY": self.display})

        def found():
            try:
                ids = self.x("xdotool", "search", "--onlyvisible", "--class", "xlogo").split()
            except RuntimeError:
                return None
            return int(ids[0]) if ids else None
        wid = wait_until(found, 10, interval=0.1, what="the other window")
        self.activate(wid)
        return wid

    def activate(self, wid):
        """Asks the window manager to activate `wid`, and waits until it has."""
        def active():
            if self.active_window() == wid:
                return True
            self.x("xdotool", "windowactivate", str(wid))
            return False
        wait_until(active, 10, interval=0.2, what=f"window {wid} to be active")


class SwaySession(Session):
    """The program under sway on its headless back end, on an output of
    `output` = (width, height). sway refuses to run as root: then it runs as
    the user nobody, in a folder it owns; the program stays ours."""

    def __init__(self, binary, output=(1280, 800), output_scale=1, **kwargs):
        """`output`: the output's mode in pixels; `output_scale`: its scale
        (the layout is the mode divided by it)."""
        super().__init__(binary, **kwargs)
        self.output = output
        self.output_scale = output_scale
        self.wayland = None
        self.swaysock = None
        self.pointer = None

    def _start_display(self):
        folder = self._path("sway")
        os.makedirs(folder, mode=0o700)
        config = os.path.join(folder, "config")
        with open(config, "w") as f:
            f.write("xwayland disable\n"
                    f"output HEADLESS-1 resolution {self.output[0]}x{self.output[1]}"
                    f" scale {self.output_scale}\n")
        argv = ["sway", "-c", config]
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chmod(self.tmp, 0o711)
            os.chown(folder, nobody.pw_uid, nobody.pw_gid)
            os.chown(config, nobody.pw_uid, nobody.pw_gid)
            argv = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                    "--clear-groups", "--pdeathsig=KILL"] + argv
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "XDG_RUNTIME_DIR": folder, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self._spawn("sway", argv, env=env)

        def sockets():
            names = os.listdir(folder)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (wayland[0], ipc[0]) if wayland and ipc else None
        wayland, ipc = wait_until(sockets, 15, interval=0.1, what="sway's sockets")
        self.wayland = os.path.join(folder, wayland)
        self.swaysock = os.path.join(folder, ipc)
        self.pointer = VirtualPointer(self.wayland, *self.layout())

    def layout(self):
        """The layout's size: the output's in its own units."""
        return (self.output[0] // self.output_scale, self.output[1] // self.output_scale)

    def close(self):
        if self.pointer:
            try:
                self.pointer.close()
            except OSError:
                pass
            self.pointer = None
        super().close()

    def program_env(self):
        env = self.base_env()
        env["WAYLAND_DISPLAY"] = self.wayland  # a path: libwayland takes it as it is
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(self.extra_env)
        return env

    def wayland_env(self):
        return {**self.base_env(), "WAYLAND_DISPLAY": self.wayland, "SWAYSOCK": self.swaysock}

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", *args], env=self.wayland_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=10)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {args} failed: {done.stdout.decode()} "
                               f"{done.stderr.decode()}")
        return done.stdout.decode()

    def node(self):
        """The program's window in sway's tree, or None."""
        def walk(n):
            if n.get("pid") == self.program.pid:
                return n
            for child in n.get("nodes", []) + n.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(json.loads(self.swaymsg("-t", "get_tree")))

    def find_window(self):
        def found():
            if self.program.poll() is not None:
                raise RuntimeError(f"the program exited with status {self.program.returncode}:"
                                   f" {self.program_stderr()}")
            node = self.node()
            return node["id"] if node and node["window_rect"]["width"] > 0 else None
        return wait_until(found, 15, interval=0.1, what="the program's window")

    def command(self, text):
        """A sway command for the program's window ("floating disable" …)."""
        self.swaymsg(f"[pid={self.program.pid}] {text}")

    def geometry(self):
        node = self.node()
        rect, inner = node["rect"], node["window_rect"]
        return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])

    def screenshot(self, window=None):
        # In the layout's units; grim gives the output's pixels.
        if window == "root":
            region = ["-o", "HEADLESS-1"]
        else:
            x, y, w, h = self.geometry()
            region = ["-g", f"{x},{y} {w}x{h}", "-s", str(self.output_scale)]
        data = subprocess.run(["grim", *region, "-t", "ppm", "-"], env=self.wayland_env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10,
                              check=True).stdout
        return Image.from_ppm(data)

    def save_screen(self, name):
        folder = os.environ.get("E2E_SHOTS")
        if folder:
            subprocess.run(["grim", "-t", "png", os.path.join(folder, name + ".png")],
                           env=self.wayland_env(), check=True, timeout=10)

    def click(self, x, y):
        left, top, _, _ = self.geometry()
        self.pointer.click(left + x, top + y)


class WestonHeadlessSession(Session):
    """The program with WAYLAND_DISPLAY naming weston's headless back end,
    which has no seat; with `x11`, DISPLAY names an Xvfb as well. Without
    X the program is only started: the test waits for what it does."""

    def __init__(self, binary, x11=False, **kwargs):
        super().__init__(binary, **kwargs)
        self.x11 = x11
        self.wayland = None

    def _start_display(self):
        if self.x11:
            super()._start_display()
        folder = self._path("weston")
        os.makedirs(folder, mode=0o700)
        env = {**self.base_env(), "XDG_RUNTIME_DIR": folder}
        self._spawn("weston", [shutil.which("weston") or "weston",
                               "--backend=headless-backend.so", "--socket=weston",
                               "--idle-time=0"], env=env)
        self.wayland = os.path.join(folder, "weston")
        wait_until(lambda: os.path.exists(self.wayland), 15, interval=0.1,
                   what="weston's socket")

    def program_env(self):
        env = self.base_env()
        if self.x11:
            env["DISPLAY"] = self.display
        env["WAYLAND_DISPLAY"] = self.wayland
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(self.extra_env)
        return env

    def _await_window(self):
        if self.x11:
            super()._await_window()
