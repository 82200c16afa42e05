#!/usr/bin/env bash
# End to end: an alarm in the real window, read through AT-SPI in a real X window under Xvfb as
# a screen reader reads it: a reading beyond its limit raises an alarm that the Alarms window
# lists and the status bar counts; the keyboard alone opens the window and acknowledges it, and
# the count goes from 1 to none.
#   alarms.sh <program> <output folder>
# Skipped (status 77) where the accessibility bus or Python's D-Bus module is not installed.
set -euo pipefail
program=$1
out=$2/alarms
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
# Channel 0 named, its reading (1.5 V, 37.5 kPa) beyond its high limit once scanned.
printf '%s\n' 'channel,name,unit,scale,offset,low,high,shown' '0,Inlet,kPa,25,0,,30,1' \
  > "$XDG_CONFIG_HOME/quillonscan-channels.csv"
ORVANE_SIM_READINGS=1.5 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$out/stderr.txt" &
pid=$!
window=$(xwindow_wait '^Form1$' 30) || true
[ -n "$window" ] || fail "no window appeared: $(tail -n 1 "$out/stderr.txt")"

# wait_names <what> <python condition on names>: waits up to 10 s until the names of every
# object of the program (its windows, their controls) meet the condition; prints them.
wait_names() {
  /usr/bin/python3 "$(dirname "$0")/a11y.py" names "$(basename "$program")" "$1" "$2" || fail "$1"
}

# No alarm yet: no alarm panel on the status bar.
wait_names "no alarm before the scan" \
  'any(r == "status bar" for r, _ in names) and not any("alarm" in n for _, n in names)'

# Alt+S scans: the row says its alarm, and the status bar counts it.
xdotool windowfocus --sync "$window"
xdotool key alt+s
wait_names "an alarm raised" \
  'any(n == "1 alarm unacknowledged" for _, n in names) and
   any(n.startswith("Inlet: 37.5 kPa") and "alarm active, unacknowledged" in n for _, n in names)'

# F7 opens the Alarms window; in its list, the newest alarm is the row the keys are on.
xdotool windowfocus --sync "$window"
xdotool key F7
dialog Alarms
wait_names "the alarm listed" \
  'any(n == "active, unacknowledged" for _, n in names) and any(n == "high 30" for _, n in names)'
xdotool key Home
xdotool key alt+a
wait_names "the alarm acknowledged" \
  'any(n == "active, acknowledged" for _, n in names) and
   not any(n.endswith("unacknowledged") and "alarm" in n for _, n in names) and
   any(n.startswith("Inlet: 37.5 kPa") and "alarm active, acknowledged" in n for _, n in names)'

xdotool key Escape
close_and_wait "$window" "$pid" || fail "the program ended with status $?"
echo "end to end, an alarm raised, listed and acknowledged by keyboard through AT-SPI: ok"
