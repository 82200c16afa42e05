#!/usr/bin/env bash
# End to end: the strip chart beside the rows in a real X window under Xvfb on the simulated
# board, driven by keys and the mouse as a user would, its plot read back from screenshots and
# checked against the pixel rules worked out again in chart_pixels.py.
#   chart.sh <program> <output folder> <case>
#   fixed     fixed readings run at 20 ms with fixed y ranges from the settings: each trace on
#             its row up to the right edge; paused (F9, Space) the plot holds while the scans go
#             on; zoomed in, the settings keep the halved span; live again (Ctrl+Home, Home)
#             it moves on
#   playback  a ramp recorded from the menus as CSV and JSON Lines, then opened back (the
#             command line, File > Open recording): the status bar counts the file's rows and
#             the plot is the rules' chart of all of them, zoomed out, zoomed in and held, and
#             with gaps and a new run in the file; files at fault give their message box, no
#             crash
# The playback case reads the status bar and message boxes through AT-SPI; it is skipped
# (status 77) where the accessibility bus or Python's D-Bus module is not installed.
set -euo pipefail
program=$1
out=$2
case=$3
bus_launcher=/usr/libexec/at-spi-bus-launcher
if [ "$case" = playback ]; then
  if ! command -v dbus-run-session >/dev/null || [ ! -x "$bus_launcher" ] ||
    ! /usr/bin/python3 -c 'import dbus' 2>/dev/null; then
    echo "skipped: needs dbus-run-session, at-spi2-core and python3-dbus"
    exit 77
  fi
  if [ -z "${E2E_BUS:-}" ]; then
    export E2E_BUS=1
    exec dbus-run-session -- "$0" "$@"
  fi
fi
mkdir -p "$out"
if [ -z "${E2E_INNER:-}" ]; then
  # The X server of common.sh, but one that never resets: the accessibility bus connects to it
  # and leaves at once, and a server that resets when its last client goes turns away whoever
  # connects meanwhile. Its display is of its own choosing (-displayfd), never one that a server
  # of the run before is still giving up, as xvfb-run -a's guess from the lock files can be.
  export E2E_INNER=1
  display=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$display" \
    2>"$out/xvfb-$case.txt" &
  server=$!
  for _ in $(seq 100); do [ -s "$display" ] && break; sleep 0.1; done
  DISPLAY=:$(head -n 1 "$display")
  export DISPLAY
  rm -f "$display"
  status=0
  "$0" "$@" || status=$?
  kill "$server"
  wait "$server" 2>/dev/null || true
  exit "$status"
fi
source "$(dirname "$0")/common.sh"

# No bytecode left in the source folder by its import of match_client.
pixels() { PYTHONDONTWRITEBYTECODE=1 python3 "$here/chart_pixels.py" "$@"; }
shot() { import -window root "$out/chart-$case-$1.png"; }
png() { echo "$out/chart-$case-$1.png"; }
# same_plot <a> <b>: prints "same" or "different".
same_plot() { pixels same "$(png "$1")" "$(png "$2")"; }

# The settings the window starts with: the chart beside the rows, a tall window. The fixed
# ranges are given apart by ';', as an older file may have them; the program writes ','.
settings() {
  cat > "$XDG_CONFIG_HOME/quillonscan.ini" <<INI
[Chart]
Shown=1
Channels="$1"
Fixed="$2"
SpanMs=$3
Width=560

[Window]
Left=0
Top=0
Width=308
Height=700
INI
}

# start <stderr file> <args...>: the program, its window given the keyboard, the pointer away.
start() {
  local errors=$1
  shift
  xdotool mousemove 1020 760
  "$@" 2>"$errors" &
  pid=$!
  window=$(xwindow_wait '^Form1$' 30) || true
  [ -n "$window" ] || fail "no window appeared on $DISPLAY: $(tail -n 1 "$errors")"
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

finish() { close_and_wait "$window" "$pid" || fail "the program ended with status $?"; }

interval() {
  menu i
  dialog Interval
  xdotool key ctrl+a type "$1"
  xdotool key Return
  sleep 0.3
  xdotool windowfocus --sync "$window"
}

# record <file>: Acquisition > Record to file..., the file's name typed into the dialog.
record() {
  menu f
  dialog 'Record to file'
  xdotool type "$1"
  xdotool key Return
  sleep 0.3
  xdotool windowfocus --sync "$window"
}

setting() { sed -n "s/^$1=//p" "$XDG_CONFIG_HOME/quillonscan.ini"; }

if [ "$case" = fixed ]; then
  # Channel c reads the (c mod 5)-th value; the traces' ranges from the settings.
  readings=1.5,0.7,-2.5,-9.998,12
  settings 0,1,2,3,4 "0:-10:10;1:0:2;2:-5:5;3:-10:10;4:-10:10" 60000
  # Trace colours in order (TracePalette), each with its reading and range. Channel 3 falls on
  # the bottom row; channel 4 lies above the top and is not drawn at all.
  traces="1F4FBF:1.5:-10:10 D01C1C:0.7:0:2 10802C:-2.5:-5:5 C26200:-9.998:-10:10 E600A8:12:-10:10"
  trace="$out/trace-chart.txt"
  start "$trace" env ORVANE_SIM_TRACE=1 ORVANE_SIM_READINGS=$readings "$program"
  scans() { grep -c 'ADC_GetFastITScanV(0, ptr) -> 0' "$trace" || true; }
  interval 20ms
  xdotool key F5
  sleep 2.5
  shot live
  # shellcheck disable=SC2086
  first=$(pixels rows "$(png live)" $traces --min-run 10) || fail "the live traces"
  echo "live: $first"

  # Paused: the plot holds while the run goes on.
  xdotool key F9
  sleep 0.3
  shot paused-1
  before=$(scans)
  sleep 1
  shot paused-2
  after=$(scans)
  [ "$after" -gt $((before + 10)) ] || fail "the scans did not go on while paused ($before, $after)"
  [ "$(same_plot paused-1 paused-2)" = same ] || fail "the paused plot moved"

  # Zoomed in while paused: the plot changes once, then holds.
  xdotool key ctrl+plus
  sleep 0.3
  shot zoomed-1
  sleep 1
  shot zoomed-2
  [ "$(same_plot paused-2 zoomed-1)" = different ] || fail "Ctrl++ did not zoom"
  [ "$(same_plot zoomed-1 zoomed-2)" = same ] || fail "the zoomed plot moved while paused"

  # Live again: the plot moves on, the traces on their rows up to the edge, twice as many
  # columns a second as before.
  xdotool key ctrl+Home
  sleep 0.3
  shot back-1
  sleep 1
  shot back-2
  [ "$(same_plot back-1 back-2)" = different ] || fail "the plot did not move on after Ctrl+Home"
  # shellcheck disable=SC2086
  again=$(pixels rows "$(png back-2)" $traces --min-run 10) || fail "the traces after Ctrl+Home"
  echo "live again: $again"
  [ "${again##* }" -lt "${first##* }" ] || fail "the trace did not grow to the left"

  # The chart's own keys once it has the focus from a click: Space pauses, Home goes live. The
  # pointer leaves the chart again, taking its cursor line with it.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + WIDTH - 200)) $((Y + 300)) click 1
  xdotool mousemove --sync 1020 760
  sleep 0.3
  xdotool key space
  sleep 0.3
  shot space-1
  sleep 1
  shot space-2
  [ "$(same_plot space-1 space-2)" = same ] || fail "the plot moved after Space"
  xdotool key Home
  sleep 0.3
  shot home-1
  sleep 1
  shot home-2
  [ "$(same_plot home-1 home-2)" = different ] || fail "the plot did not move on after Home"
  # shellcheck disable=SC2086
  pixels rows "$(png home-2)" $traces --min-run 10 >/dev/null || fail "the traces after Home"
  finish

  # What the settings keep: the span halved, the chart's channels and ranges as they were.
  [ "$(setting SpanMs)" = 30000 ] || fail "SpanMs=$(setting SpanMs) after a zoom in from 60000"
  [ "$(setting Shown)" = 1 ] || fail "Shown=$(setting Shown)"
  [ "$(setting Channels)" = '"0,1,2,3,4"' ] || fail "Channels=$(setting Channels)"
  [ "$(setting Fixed)" = '"0:-10:10,1:0:2,2:-5:5,3:-10:10,4:-10:10"' ] ||
    fail "Fixed=$(setting Fixed)"
  echo "end to end, chart of fixed readings: ok"
  exit 0
fi

# ---- playback ----
"$bus_launcher" --launch-immediately 2>/dev/null &
bus=$!
trap 'kill "$bus" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
name=$(basename "$program")
a11y() { /usr/bin/python3 "$here/a11y.py" "$@"; }
# The rows of a recording: its lines, less the header of a CSV.
rows_of() {
  local lines
  lines=$(wc -l < "$1")
  [[ "$1" == *.csv ]] && lines=$((lines - 1))
  echo "$lines"
}

# A ramp recorded from the menus: CSV, then JSON Lines, at 50 ms.
csv="$out/ramp.csv"
jsonl="$out/ramp.jsonl"
rm -f "$csv"* "$jsonl"*
start "$out/chart-record.txt" env ORVANE_SIM_RAMP=0.37 "$program"
interval 50ms
record "$csv"
xdotool key F5
sleep 3
# Acquisition > Stop recording, then a second file.
menu e
sleep 0.3
record "$jsonl"
sleep 2
finish
[ "$(rows_of "$csv")" -ge 40 ] || fail "$(rows_of "$csv") rows recorded in $csv"
[ "$(rows_of "$jsonl")" -ge 20 ] || fail "$(rows_of "$jsonl") rows recorded in $jsonl"

# Channel 2's range is wider than the ramp, channel 3's narrower: lines leave the plot.
channels=0,1,2,3
fixed="0:-10:10;1:-10:10;2:-12:12;3:-4:6"
traces="0:-10:10 1:-10:10 2:-12:12 3:-4:6"
# check_plot <shot> <recording> <span ms, or all> [--zoom F,F...] [--left N]: the plot against
# the rules' chart of the recording.
check_plot() {
  shot "$1"
  # shellcheck disable=SC2086
  pixels playback "$(png "$1")" "$2" "$3" $traces "${@:4}" ||
    fail "the plot of $(basename "$2") ($1)"
}
# playing <file>: the status bar counts the file's rows.
playing() {
  local file
  file=$(basename "$1")
  a11y status "$name" "Playing back $file: $(rows_of "$1") scans" ||
    fail "the status bar does not count the rows of $file"
  sleep 0.5
}

# The CSV from the command line opens on all of itself, though the span set is longer: a scan
# every few columns, joined across the empty ones. Zoomed out four times: several scans to a
# column, the recording in the middle of the plot.
settings "$channels" "$fixed" 60000
start "$out/chart-playback.txt" "$program" "$csv"
playing "$csv"
check_plot csv-all "$csv" all
for _ in 1 2 3 4; do xdotool key ctrl+minus; done
sleep 0.5
check_plot csv-all-x16 "$csv" all --zoom 2,2,2,2

# The JSON Lines recording through File > Open recording...
xdotool key ctrl+o
dialog 'Open recording'
xdotool type "$jsonl"
xdotool key Return
xdotool windowfocus --sync "$window"
playing "$jsonl"
check_plot jsonl-all "$jsonl" all
finish

# The CSV again with gaps: an unwritten reading, NaN, +Inf, one far beyond float's range, and
# a new run where the scan numbers jump.
gaps="$out/ramp-gaps.csv"
python3 - "$csv" "$gaps" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
header, data = rows[0], rows[1:]
column = {name: i for i, name in enumerate(header)}
for r in range(10, 14):
    data[r][column["ch1"]] = ""
data[20][column["ch2"]] = "NaN"
data[21][column["ch2"]] = "+Inf"
data[25][column["ch0"]] = "1E300"
data[26][column["ch0"]] = "-1E300"
for row in data[30:]:
    row[0] = str(int(row[0]) + 100)
csv.writer(open(sys.argv[2], "w", newline=""), lineterminator="\n").writerows([header] + data)
PY
settings "$channels" "$fixed" 4000
start "$out/chart-gaps.txt" "$program" "$gaps"
playing "$gaps"
check_plot gaps-all "$gaps" all
# Zoomed in to half of it, the first scans are before the view and the newest past it: the
# lines come in at the left edge and go out at the right.
xdotool key ctrl+plus
sleep 0.5
check_plot gaps-half "$gaps" all --zoom 0.5
# Moved earlier by the chart's own keys (the chart takes the keyboard by a click), a tenth of
# the plot and six columns.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $((X + WIDTH - 200)) $((Y + 300)) click 1
xdotool mousemove --sync 1020 760
xdotool key Left shift+Left shift+Left shift+Left shift+Left shift+Left shift+Left
sleep 0.5
check_plot gaps-held "$gaps" all --zoom 0.5 --left 1 --shift-left 6
finish

# Files at fault, from the command line. A row of the wrong length: the rows before it are
# played back, and the note names the line.
bad="$out/wrong-columns.csv"
{ head -n 3 "$csv"; sed -n 4p "$csv" | cut -d, -f1-50; tail -n +5 "$csv"; } > "$bad"
start "$out/chart-bad.txt" "$program" "$bad"
note=$(a11y alert "$name") || fail "no message box for $bad"
[[ "$note" == "$bad:4: "*fields* ]] || fail "the note reads: $note"
dialog 'Open recording'
xdotool key Return
a11y status "$name" "Playing back $(basename "$bad"): 2 scans" >/dev/null ||
  fail "the rows before the wrong line are not played back"
finish

# Cut in the middle of a row, as a killed recording leaves it: its whole rows are played back,
# and the note says where it was cut.
short="$out/cut-short.jsonl"
head -c $(($(head -n 5 "$jsonl" | wc -c) + 300)) "$jsonl" > "$short"
start "$out/chart-short.txt" "$program" "$short"
a11y status "$name" "Playing back $(basename "$short"): 5 scans" >/dev/null ||
  fail "the whole rows of a cut file are not played back"
note=$(a11y alert "$name") || fail "no message box for $short"
[[ "$note" == "$short:6: "*"cut short"* ]] || fail "the note reads: $note"
dialog 'Open recording'
xdotool key Return
finish

# No recording at all: the message names the file and the line; the window stays live.
junk="$out/not-a-recording.csv"
printf 'hello,world\n1,2\n' > "$junk"
start "$out/chart-junk.txt" "$program" "$junk"
error=$(a11y alert "$name") || fail "no message box for $junk"
[[ "$error" == "$junk:1: not a recording"* ]] || fail "the message reads: $error"
dialog 'Open recording'
xdotool key Return
a11y status "$name" "Stopped, interval 1 s" >/dev/null || fail "the window left live scanning"
finish
echo "end to end, chart of recordings played back: ok"
