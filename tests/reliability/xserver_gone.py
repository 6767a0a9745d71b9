#!/usr/bin/env python3
"""The X server going away under the running program.

Starts the real binary in an Xvfb of its own, clicks START, lets it beat,
then ends the X server: once politely (SIGTERM, as at a log-out) and once
abruptly (SIGKILL, as a crash). Each time the program must end by itself,
soon, with an exit status (no signal, so no core dump) that is not 0, and
with exactly one line on standard error that says why, starting with
"zarvento: ".

Usage: xserver_gone.py BINARY
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

# Generous: the program should notice at once; this only bounds a hang.
EXIT_WITHIN_S = 20
START_LABEL = (39, 294)  # the middle of START


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def window_of(env):
    found = subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--name", "^Zarvento$"],
                           env=env, capture_output=True, text=True, timeout=15)
    return found.stdout.split()[0]


def run_once(binary, how, folder):
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    with open(os.path.join(folder, how + ".stderr"), "w+") as stderr:
        program = subprocess.Popen([binary], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        try:
            window = window_of(env)
            x, y = START_LABEL
            subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y),
                            "click", "1"], env=env, check=True)
            time.sleep(1.5)  # a couple of beats
            xvfb.send_signal(signal.SIGTERM if how == "terminated" else signal.SIGKILL)
            xvfb.wait()
            try:
                status = program.wait(timeout=EXIT_WITHIN_S)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
                status = None
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            if xvfb.poll() is None:
                xvfb.kill()
                xvfb.wait()
        stderr.seek(0)
        said = stderr.read()

    problems = []
    if status is None:
        problems.append(f"still running {EXIT_WITHIN_S} s after the X server went (killed)")
    elif status < 0:
        problems.append(f"ended by signal {signal.Signals(-status).name}")
    elif status == 0:
        problems.append("exited with status 0, as if all were well")
    lines = said.splitlines()
    if len(lines) != 1 or not lines[0].startswith("zarvento: "):
        problems.append(f"standard error was {said!r}, not one line starting with 'zarvento: '")
    if any(name.startswith("core") for name in os.listdir(folder)):
        problems.append("left a core file")
    return status, said, problems


def main():
    binary = os.path.abspath(sys.argv[1])
    failed = 0
    for how in ("terminated", "killed"):
        with tempfile.TemporaryDirectory(prefix="zarvento-xgone-") as folder:
            status, said, problems = run_once(binary, how, folder)
        verdict = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"X server {how}: exit status {status}, stderr {said!r}: {verdict}")
        failed += bool(problems)
    print(f"{2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
