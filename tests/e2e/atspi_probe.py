"""A screen reader's view of a program, for the end-to-end tests: a real
AT-SPI client (pyatspi, Debian's python3-pyatspi) that finds the
application on the accessibility bus, reads its tree, and uses it.

One command a run, the answer as JSON on standard output:
    atspi_probe.py APP tree                the whole tree
    atspi_probe.py APP click NAME          runs the action of the node NAME
    atspi_probe.py APP set-value VALUE     sets the spin button's value
    atspi_probe.py APP listen SECONDS      the text and name changes seen
The bus is found as any client finds it (DBUS_SESSION_BUS_ADDRESS).
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(name, timeout=30):
    end = time.monotonic() + timeout
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        if time.monotonic() > end:
            sys.exit(f"atspi_probe: no application named {name!r} on the bus")
        time.sleep(0.2)


def describe(node):
    d = {"role": node.getRoleName(), "name": node.name,
         "states": sorted(s.value_nick for s in node.get_state_set().get_states())}
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        d["extents"] = [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        pass
    try:
        v = node.queryValue()
        d["value"] = [v.currentValue, v.minimumValue, v.maximumValue, v.minimumIncrement]
    except NotImplementedError:
        pass
    try:
        a = node.queryAction()
        d["actions"] = [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        pass
    try:
        d["text"] = node.queryText().getText(0, -1)
    except NotImplementedError:
        pass
    d["children"] = [describe(c) for c in node]
    return d


def nodes(node):
    yield node
    for child in node:
        yield from nodes(child)


def find(app, predicate, what):
    for node in nodes(app):
        if predicate(node):
            return node
    sys.exit(f"atspi_probe: no {what}")


def listen(seconds):
    seen = []

    def heard(event):
        source = event.source
        seen.append({"type": event.type, "role": source.getRoleName(), "name": source.name,
                     "detail": str(event.any_data) if event.any_data is not None else None})

    for kind in ("object:text-changed", "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(heard, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    return seen


def main():
    name, command, *args = sys.argv[1:]
    app = find_app(name)
    if command == "tree":
        answer = describe(app)
    elif command == "click":
        node = find(app, lambda n: n.name == args[0] and "actions" in describe_actions(n),
                    f"node {args[0]!r} with an action")
        answer = {"done": bool(node.queryAction().doAction(0))}
    elif command == "set-value":
        node = find(app, lambda n: n.getRoleName() == "spin button", "spin button")
        node.queryValue().currentValue = float(args[0])
        answer = {"done": True}
    elif command == "listen":
        answer = listen(float(args[0]))
    else:
        sys.exit(f"atspi_probe: unknown command {command!r}")
    json.dump(answer, sys.stdout)


def describe_actions(node):
    try:
        node.queryAction()
        return {"actions": True}
    except NotImplementedError:
        return {}


if __name__ == "__main__":
    main()
