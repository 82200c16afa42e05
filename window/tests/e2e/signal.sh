#!/usr/bin/env bash
# End to end: a signal ends the window program in order, in a real X window under Xvfb on the
# simulated board, while it scans every 50 ms and records CSV (set up from the menus by keys).
#   signal.sh <program> <output folder> <INT|TERM> <plain|dialog>
#   plain   the signal comes while only the window is open
#   dialog  the signal comes while the Interval dialog is open
# The program must exit with 128 + the signal's number, the file end with its last whole row,
# the settings hold the interval, and the board's reset be its last call, made once.
set -euo pipefail
program=$1
out=$2
signal=$3
scene=$4
mkdir -p "$out"
source "$(dirname "$0")/common.sh"

case $signal in
  INT) expected=130 ;;
  TERM) expected=143 ;;
  *) fail "no signal $signal" ;;
esac
name="signal-$signal-$scene"
trace="$out/trace-$name.txt"
file="$out/rows-$name.csv"
ended="$out/ended-$name.txt"
rm -f "$trace" "$file" "$ended" "$out/pid-$name"

# The program runs under a small launcher that writes how it ended: "exit <status>" or
# "signal <number>", which a shell's wait would not tell apart (both 128 + n).
env ORVANE_SIM_TRACE=1 ORVANE_SIM_READINGS=1.5,-9.998,-,nan,inf,-inf,1e300 \
  python3 - "$out/pid-$name" "$ended" "$program" 2>"$trace" <<'PY' &
import signal, subprocess, sys
pid_file, ended_file, program = sys.argv[1:4]
# A background job's SIGINT is ignored, and the program would inherit that.
child = subprocess.Popen([program], preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
open(pid_file, "w").write(f"{child.pid}\n")
status = child.wait()
open(ended_file, "w").write(f"signal {-status}\n" if status < 0 else f"exit {status}\n")
PY
launcher=$!
window=$(xwindow_wait '^Form1$' 30) || true
[ -n "$window" ] || fail "no window appeared: $(tail -n 1 "$trace")"
pid=$(cat "$out/pid-$name")
xdotool windowfocus --sync "$window"
sleep 0.5

menu i
dialog Interval
xdotool key ctrl+a type 50ms
xdotool key Return
sleep 0.3
menu f
dialog 'Record to file'
xdotool type "$file"
xdotool key Return
sleep 0.3
xdotool windowfocus --sync "$window"
xdotool key F5
sleep 1.5
if [ "$scene" = dialog ]; then
  menu i
  dialog Interval
fi

kill -"$signal" "$pid"
for _ in $(seq 100); do [ -s "$ended" ] && break; sleep 0.1; done
[ -s "$ended" ] || { kill -KILL "$pid"; fail "the program did not end on SIG$signal"; }
wait "$launcher" || true
[ "$(cat "$ended")" = "exit $expected" ] || fail "the program ended with $(cat "$ended")"

# Whole rows only: the header, then rows of as many fields, the last one ended by its LF.
python3 - "$file" <<'PY' || fail "the recorded file"
import csv, sys
data = open(sys.argv[1], newline="").read()
assert data.endswith("\n"), "the file ends in a partial row"
rows = list(csv.reader(data.splitlines()))
assert rows[0] == ["scan", "time"] + [f"ch{c}" for c in range(128)], rows[0]
assert len(rows) > 2, f"only {len(rows) - 1} rows"
for row in rows[1:]:
    assert len(row) == len(rows[0]), f"a row of {len(row)} fields"
assert [int(row[0]) for row in rows[1:]] == list(range(len(rows) - 1)), "scan indices"
print(f"{len(rows) - 1} whole rows")
PY

settings="$XDG_CONFIG_HOME/quillonscan.ini"
[ -f "$settings" ] || fail "no settings written"
grep -qx 'IntervalMs=50' "$settings" || fail "the settings lack the 50 ms interval: $(cat "$settings")"

# The board's reset is the last call, made once.
last=$(sed -n 's/^ORVANE simulator: //p' "$trace" | tail -n 1)
[ "$last" = "ADC_ResetFastITScanV(0) -> 0" ] || fail "the last call is $last"
[ "$(grep -c 'ADC_ResetFastITScanV' "$trace")" = 1 ] || fail "not one reset"
echo "end to end, SIG$signal ($scene): ok"
