#!/usr/bin/env bash
# End to end: timed scanning and recording from the window's menus, in a real X window under
# Xvfb on the simulated board with fixed readings, driven by keys as a user would.
#   record.sh <program> <output folder> <case>
#   record  run at 50 ms recording CSV for two seconds, then close the window
#   kill    the same recording JSON Lines, then SIGKILL: the file still parses, rows whole
#   full    record to /dev/full: the recording stops with a message, the scans go on
#   table   as record, with a channel table beside the settings: named columns in their units
set -euo pipefail
program=$1
out=$2
case=$3
mkdir -p "$out"
source "$(dirname "$0")/common.sh"

readings=1.5,-9.998,-,nan,inf,-inf,1e300
trace="$out/trace-$case.txt"
rm -f "$trace" "$out/rows-$case".*

if [ "$case" = table ]; then
  # Beside the settings file, where the window keeps its table.
  printf '%s\n' 'channel,name,unit,scale,offset,low,high,shown' '0,Inlet,kPa,25,0,,30,1' \
    '1,Temp,°C,100,-5,,,1' > "$XDG_CONFIG_HOME/quillonscan-channels.csv"
fi
env ORVANE_SIM_TRACE=1 ORVANE_SIM_READINGS=$readings "$program" 2>"$trace" &
pid=$!
window=$(xwindow_wait '^Form1$' 60) || true
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window"
sleep 0.5

scans() { grep -c 'ADC_GetFastITScanV(0, ptr) -> 0' "$trace" || true; }

menu i
dialog Interval
xdotool key ctrl+a type 50ms
xdotool key Return
sleep 0.3

case $case in
  record | table) file="$out/rows-$case.csv" ;;
  kill) file="$out/rows-$case.jsonl" ;;
  full) file=/dev/full ;;
esac
menu f
dialog 'Record to file'
xdotool type "$file"
xdotool key Return
if [ "$case" = full ]; then
  # /dev/full exists: the dialog asks before replacing it.
  sleep 0.5
  xdotool key alt+y
fi
sleep 0.3
xdotool windowfocus --sync "$window"
xdotool key F5
sleep 2

check_file() {
  python3 - "$1" "$2" "$readings" <<'PY'
import csv, json, sys
path, kind, readings = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
# The simulator's readings in the recorder's text, repeated over the 128 channels.
text = {"1.5": "1.5", "-9.998": "-9.998", "-": "", "nan": "NaN", "inf": "+Inf",
        "-inf": "-Inf", "1e300": "1E300"}
expected = [text[readings[c % len(readings)]] for c in range(128)]
names = [f"ch{c}" for c in range(128)]
if kind == "table":
    # Channel 0 at 25 kPa/V, channel 1 at 100 °C/V less 5, named; the sidecar says so.
    expected[0], expected[1] = str(25 * 1.5), f"{100 * -9.998 - 5:g}"
    names[0], names[1] = "Inlet", "Temp"
    meta = json.load(open(path + ".meta.json", encoding="utf-8"))
    assert [c["name"] for c in meta["columns"]] == names, meta["columns"][:3]
    assert meta["columns"][0]["unit"] == "kPa" and meta["columns"][0]["high"] == 30
    assert meta["columns"][1]["unit"] == "°C" and meta["columns"][2]["unit"] == "V"
    kind = "csv"
data = open(path, "rb").read().decode("utf-8")
lines = data.split("\n")
# Every line ended by its LF is a whole row; only what follows the last LF may be partial.
whole, tail = lines[:-1], lines[-1]
if kind == "csv":
    rows = list(csv.reader(whole))
    assert rows[0] == ["scan", "time"] + names, rows[0]
    rows = rows[1:]
    values = [row[2:] for row in rows]
    indices = [int(row[0]) for row in rows]
else:
    objects = [json.loads(line) for line in whole]
    def as_text(v):
        return "" if v is None else v if isinstance(v, str) else \
            {1.5: "1.5", -9.998: "-9.998", 1e300: "1E300"}[v]
    for o in objects:
        assert list(o) == ["scan", "time"] + [f"ch{c}" for c in range(128)], list(o)
    values = [[as_text(o[f"ch{c}"]) for c in range(128)] for o in objects]
    indices = [o["scan"] for o in objects]
    if kind == "jsonl-whole":
        assert tail == "", "a partial last row"
assert len(values) >= 2, f"only {len(values)} rows"
for v in values:
    assert v == expected, v
assert indices == list(range(len(indices))), indices
print(f"{len(values)} whole rows" + (", then a partial one" if tail else ""))
PY
}

case $case in
  record | table)
    close_and_wait "$window" "$pid" || fail "the program ended with status $?"
    check_file "$file" "${case/record/csv}" || fail "the recorded file"
    ;;
  kill)
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    check_file "$file" jsonl || fail "the file after SIGKILL"
    ;;
  full)
    dialog 'Recording stopped'
    before=$(scans)
    sleep 1
    after=$(scans)
    [ "$after" -gt "$before" ] || fail "the scans stopped with the recording ($before, $after)"
    xdotool key Return
    sleep 0.3
    close_and_wait "$window" "$pid" || fail "the program ended with status $?"
    ;;
esac

if [ "$case" != kill ]; then
  # The board's reset is the last call, made once.
  last=$(sed -n 's/^ORVANE simulator: //p' "$trace" | tail -n 1)
  [ "$last" = "ADC_ResetFastITScanV(0) -> 0" ] || fail "the last call is $last"
  [ "$(grep -c 'ADC_ResetFastITScanV' "$trace")" = 1 ] || fail "not one reset"
fi
echo "end to end, $case: ok"
