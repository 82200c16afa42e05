#!/usr/bin/env bash
# End to end: a remote station in the real window, read through AT-SPI in a real X window under
# Xvfb as a screen reader reads it. A broker (Debian's) on the loopback and a station, the
# command-line program scanning the simulated board with readings of its own and publishing
# them; the keyboard alone connects the window through File > Connect to station... and its
# dialog; the rows read the station's readings in its table's names and units, the status bar
# its state; the station stopped, the status bar reads "offline"; File > Close goes back.
#   station.sh <program> <command-line program> <output folder>
# Skipped (status 77) where the accessibility bus, Python's D-Bus module or the broker is not
# installed.
set -euo pipefail
program=$1
cli=$2
out=$3/station
bus_launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-run-session >/dev/null || [ ! -x "$bus_launcher" ] ||
  ! /usr/bin/python3 -c 'import dbus' 2>/dev/null || ! command -v mosquitto >/dev/null; then
  echo "skipped: needs dbus-run-session, at-spi2-core, python3-dbus and mosquitto"
  exit 77
fi
if [ -z "${E2E_BUS:-}" ]; then
  export E2E_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
# A fresh folder each run: the station's recording is made anew.
rm -rf "$out"
mkdir -p "$out"
source "$(dirname "$0")/common.sh"

"$bus_launcher" --launch-immediately 2>/dev/null &
bus=$!
broker=
station=
pid=
cleanup() {
  for each in $pid $station $broker $bus; do kill "$each" 2>/dev/null || true; done
  rm -rf "$XDG_CONFIG_HOME"
}
trap cleanup EXIT

# The broker on a free port of the loopback, with a config of its own.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '%s\n' "listener $port 127.0.0.1" "allow_anonymous true" "user $(id -un)" \
  "log_dest file $out/broker.log" > "$out/mosquitto.conf"
mosquitto -c "$out/mosquitto.conf" >"$out/broker.out" 2>&1 &
broker=$!
for _ in $(seq 100); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" \
    2>/dev/null && break
  sleep 0.1
done

# The station: channels 0 to 2 at 1.5, -9.998 and 2.25 V, channel 2 named and in kPa.
printf '%s\n' 'channel,name,unit,scale,offset,low,high,shown' '2,Inlet,kPa,10,0,,,1' \
  > "$out/station-channels.csv"
ORVANE_SIM_READINGS=1.5,-9.998,2.25 "$cli" scan -n 0 -i 100ms -c 0-2 \
  --table "$out/station-channels.csv" -o "$out/station.csv" \
  --publish "mqtt://127.0.0.1:$port/site" --station north 2>"$out/station.err" &
station=$!

# The window's own board reads otherwise, so its rows cannot pass for the station's.
ORVANE_SIM_READINGS=0.125 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$out/stderr.txt" &
pid=$!
window=$(xwindow_wait '^Form1$' 30) || true
[ -n "$window" ] || fail "no window appeared: $(tail -n 1 "$out/stderr.txt")"

wait_names() {
  /usr/bin/python3 "$(dirname "$0")/a11y.py" names "$(basename "$program")" "$1" "$2" ||
    fail "$1 (the station: $(tail -n 2 "$out/station.err"))"
}

# File > Connect to station... (Alt+F, T); in its dialog the arrows and typing fill the values.
xdotool windowfocus --sync "$window"
xdotool key alt+f
sleep 0.3
xdotool key t
dialog "Connect to station"
xdotool key Right
xdotool type --delay 20 "mqtt://127.0.0.1:$port/site"
xdotool key Return Down
xdotool type --delay 20 north
xdotool key Return
xdotool key alt+o

wait_names "the station's rows and state" \
  'any(n.startswith("Station north: online") for _, n in names) and
   any(n.startswith("Ch 0: 1.5") for _, n in names) and
   any(n.startswith("Ch 1: -9.998") for _, n in names) and
   any(n.startswith("Inlet: 22.5 kPa") for _, n in names) and
   not any(n.startswith("Ch 0: 0.125") for _, n in names)'

# The station's own recording holds what the rows read.
grep -q ',1.5,-9.998,22.5$' "$out/station.csv" || fail "the station recorded: $(tail -n 1 "$out/station.csv")"

# The station ends: its state goes offline, its last readings stay.
kill -INT "$station"
wait "$station" || true
station=
wait_names "the station offline" \
  'any(n.startswith("Station north: offline") for _, n in names) and
   any(n.startswith("Inlet: 22.5 kPa") for _, n in names)'

# File > Close station (Alt+F, C): back to the live board.
xdotool windowfocus --sync "$window"
xdotool key alt+f
sleep 0.3
xdotool key c
wait_names "back to the live board" \
  'any(r == "status bar" for r, _ in names) and
   not any(n.startswith("Station north") for _, n in names) and
   not any(n.startswith("Inlet: 22.5 kPa") for _, n in names)'

close_and_wait "$window" "$pid" || fail "the program ended with status $?"
pid=
echo "end to end, a remote station connected by keyboard, its rows and state read through AT-SPI: ok"
