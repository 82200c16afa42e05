#!/usr/bin/env bash
# End to end: a screen reader's view of the real window, through AT-SPI in a real X window under
# Xvfb, with a session bus and an accessibility bus of its own: the window holds a status bar
# whose children are its two panels, read by their texts.
#   atspi.sh <program> <output folder>
# Skipped (status 77) where the accessibility bus or Python's D-Bus module is not installed.
set -euo pipefail
program=$1
out=$2
bus_launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-run-session >/dev/null || [ ! -x "$bus_launcher" ] ||
  ! /usr/bin/python3 -c 'import dbus' 2>/dev/null; then
  echo "skipped: needs dbus-run-session, at-spi2-core and python3-dbus"
  exit 77
fi
if [ -z "${E2E_BUS:-}" ]; then
  export E2E_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
mkdir -p "$out"
source "$(dirname "$0")/common.sh"

"$bus_launcher" --launch-immediately 2>/dev/null &
bus=$!
trap 'kill "$bus" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT
# Channel 0 named, its reading beyond its high limit once scanned.
printf '%s\n' 'channel,name,unit,scale,offset,low,high,shown' '0,Inlet,kPa,25,0,,30,1' \
  > "$XDG_CONFIG_HOME/quillonscan-channels.csv"
ORVANE_SIM_READINGS=1.5 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$out/atspi-stderr.txt" &
pid=$!
window=$(xwindow_wait '^Form1$' 30) || true
[ -n "$window" ] || fail "no window appeared: $(tail -n 1 "$out/atspi-stderr.txt")"

# The accessibility tree as a screen reader walks it, shared by the checks below.
cat > "$out/atspi_tree.py" <<'PY'
import dbus

session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
    dbus_interface="org.a11y.Bus")
bus = dbus.bus.BusConnection(address)

def node(ref):
    return bus.get_object(str(ref[0]), str(ref[1]))

def children(obj):
    return [node(ref) for ref in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible")]

def role(obj):
    return str(obj.GetRoleName(dbus_interface="org.a11y.atspi.Accessible"))

def name(obj):
    return str(obj.Get("org.a11y.atspi.Accessible", "Name",
                       dbus_interface="org.freedesktop.DBus.Properties"))

registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
PY
export PYTHONPATH="$out"

/usr/bin/python3 - "$(basename "$program")" <<'PY' || fail "the status bar through AT-SPI"
import sys, time
from atspi_tree import children, name, registry, role

program = sys.argv[1]

def find(obj, wanted, depth=0):
    if role(obj) == wanted:
        return obj
    for child in children(obj) if depth < 8 else []:
        found = find(child, wanted, depth + 1)
        if found is not None:
            return found
    return None

bar = None
# The program registers with the accessibility bus once its window is up.
for _ in range(50):
    apps = [app for app in children(registry) if name(app) == program]
    bar = find(apps[0], "status bar") if apps else None
    if bar is not None:
        break
    time.sleep(0.2)
assert bar is not None, "no status bar"
panels = [(role(panel), name(panel)) for panel in children(bar)]
print("status bar:", panels)
assert [r for r, _ in panels] == ["label", "label"], panels
assert panels[0][1] != "", "the first panel has no text"
PY

# A scan puts channel 0 beyond its limit: the row says so to a screen reader, and the status
# bar counts it.
xdotool windowfocus --sync "$window"
xdotool key alt+s
sleep 0.5
/usr/bin/python3 - "$(basename "$program")" <<'PY' || fail "the limit through AT-SPI"
import sys, time
from atspi_tree import children, name, registry

program = sys.argv[1]

def names(obj, depth=0):
    yield name(obj)
    for child in children(obj) if depth < 8 else []:
        yield from names(child, depth + 1)

app = [a for a in children(registry) if name(a) == program][0]
found = []
for _ in range(25):
    found = [n for n in names(app) if "limit" in n]
    if any(n.startswith("Inlet: 37.5 kPa") for n in found):
        break
    time.sleep(0.2)
print("limits:", found)
assert any(n.startswith("Inlet: 37.5 kPa") and n.endswith("above high limit") for n in found), found
assert any("1 out of limits" in n for n in found), found
PY

close_and_wait "$window" "$pid" || fail "the program ended with status $?"
echo "end to end, status bar and a limit through AT-SPI: ok"
