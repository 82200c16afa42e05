#!/usr/bin/python3
"""What a screen reader reads of the real window, through AT-SPI, for the end-to-end scripts.

    a11y.py status <program> <text>   waits up to 10 s for the status bar's first panel to read
                                      <text>; prints what it reads
    a11y.py alert <program>           waits up to 10 s for a message box; prints its text
    a11y.py names <program> <what> <condition>
                                      waits up to 10 s until the (role, name) pairs of every
                                      object of the program, `names`, meet the Python
                                      <condition>; says <what> and the alarm texts read

Needs the accessibility bus of the session (at-spi-bus-launcher) and Python's D-Bus module.
"""
import sys
import time

import dbus

session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
    dbus_interface="org.a11y.Bus")
bus = dbus.bus.BusConnection(address)
registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")


def node(ref):
    return bus.get_object(str(ref[0]), str(ref[1]))


def children(obj):
    return [node(ref) for ref in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible")]


def role(obj):
    return str(obj.GetRoleName(dbus_interface="org.a11y.atspi.Accessible"))


def name(obj):
    return str(obj.Get("org.a11y.atspi.Accessible", "Name",
                       dbus_interface="org.freedesktop.DBus.Properties"))


def find(obj, wanted):
    """The nearest object of role wanted under obj, breadth first."""
    level = [obj]
    for _ in range(8):
        for item in level:
            if role(item) == wanted:
                return item
        level = [child for item in level for child in children(item)]
    return None


def named(obj, depth=0):
    """(role, name) of obj and of everything under it, eight levels down at most."""
    yield role(obj), name(obj)
    for child in children(obj) if depth < 8 else []:
        yield from named(child, depth + 1)


def application(program):
    apps = [app for app in children(registry) if name(app) == program]
    return apps[0] if apps else None


def wait_for(program, what):
    """what(application) once it gives something other than None, for up to 10 s."""
    found = None
    for _ in range(50):
        app = application(program)
        try:
            found = what(app) if app is not None else None
        except dbus.exceptions.DBusException:
            found = None  # an object went while it was read
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def main():
    command, program = sys.argv[1], sys.argv[2]
    if command == "status":
        wanted = sys.argv[3]
        last = [None]

        def status(app):
            bar = find(app, "status bar")
            if bar is None:
                return None
            last[0] = name(children(bar)[0])
            return last[0] if last[0] == wanted else None
        found = wait_for(program, status)
        print(f"status bar: {last[0]!r}")
        return 0 if found is not None else 1
    if command == "alert":
        def alert(app):
            box = next((c for c in children(app) if role(c) == "alert message"), None)
            label = find(box, "label") if box is not None else None
            return name(label) if label is not None else None
        text = wait_for(program, alert)
        if text is None:
            print("no message box", file=sys.stderr)
            return 1
        print(text)
        return 0
    if command == "names":
        what, condition = sys.argv[3], sys.argv[4]
        last = [[]]

        def met(app):
            last[0] = list(named(app))
            return last[0] if eval("(" + condition + ")", {"names": last[0]}) else None
        if wait_for(program, met) is None:
            print(f"{what}: not so in {[n for n in last[0] if n[1]]}", file=sys.stderr)
            return 1
        print(f"{what}: ok, {[n for r, n in last[0] if r == 'label' and 'alarm' in n]}")
        return 0
    raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    sys.exit(main())
