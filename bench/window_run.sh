#!/usr/bin/env bash
# Black-box figures of timed scanning in the real window on the simulated board, under Xvfb:
#   1. CPU of the window idle for 60 s, then of the same window running at 100 ms for 60 s
#      (recording CSV), each from the process's own user + system time;
#   2. a run at 10 ms for LONG seconds (default 180) recording CSV: the achieved rate and late
#      count from the window's run line, resident memory 10 s in and at the end;
#   3. the 99th percentile of the interval error at 100 ms and 10 ms, from the recorded rows'
#      completion times (millisecond resolution): each scan against its slot t0 + k x interval.
#   window_run.sh <program> [LONG]
set -euo pipefail
program=$(realpath "$1")
long=${2:-180}
if [ -z "${BENCH_INNER:-}" ]; then
  export BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

cpu_seconds() { awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

# start <interval ms>: the program with that interval remembered, its window focused.
start() {
  export XDG_CONFIG_HOME=$work/config-$1
  mkdir -p "$XDG_CONFIG_HOME"
  printf '[Run]\nIntervalMs=%s\n' "$1" > "$XDG_CONFIG_HOME/quillonscan.ini"
  "$program" 2>"$work/stderr-$1.txt" &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 1
}
# record <file>: Acquisition > Record to file..., then F5.
record_and_run() {
  xdotool key alt+a; sleep 0.3; xdotool key f
  local id
  id=$(xdotool search --sync --onlyvisible --name '^Record to file$' | tail -n 1)
  xdotool windowfocus --sync "$id"; sleep 0.3
  xdotool type "$1"; xdotool key Return; sleep 0.5
  xdotool windowfocus --sync "$window"
  xdotool key F5
}
stop() { python3 "$(dirname "$0")/../window/tests/e2e/close_window.py" "$window"; wait "$pid"; }

p99() {
  python3 - "$1" "$2" <<'PY'
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1])))[1:]
interval = float(sys.argv[2])
t = [datetime.datetime.fromisoformat(r[1].replace("Z", "+00:00")).timestamp() * 1000 for r in rows]
# The schedule keeps one grid, t0 + k x interval, late starts or not: each scan's error is its
# time past the last slot at or before it. Times are whole milliseconds, so a scan on time may
# read up to 1 ms before its slot; that reads as 0 error, not as a whole interval late.
def past_slot(x):
    e = (x - t[0]) % interval
    return 0.0 if e >= interval - 1 else e
slot = [past_slot(x) for x in t]
gaps = [abs((b - a) - interval) for a, b in zip(t, t[1:])]
def pct(v, p):
    v = sorted(v); return v[min(len(v) - 1, int(len(v) * p / 100))]
print(f"{len(rows)} rows over {(t[-1]-t[0])/1000:.1f} s; slot error p99 {pct(slot, 99):.0f} ms "
      f"(max {max(slot):.0f}); interval error p99 {pct(gaps, 99):.0f} ms (max {max(gaps):.0f})")
PY
}

# A shared machine's other work shows in every figure here: say how busy it was.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== idle 60 s"
start 100
c0=$(cpu_seconds "$pid"); sleep 60; c1=$(cpu_seconds "$pid")
stop
echo "idle: $(echo "$c1 - $c0" | bc) s CPU in 60 s"

echo "== running at 100 ms, recording, 60 s"
start 100
record_and_run "$work/run100.csv"
sleep 1
c0=$(cpu_seconds "$pid"); sleep 60; c1=$(cpu_seconds "$pid")
stop
echo "running: $(echo "$c1 - $c0" | bc) s CPU in 60 s"
grep 'run every' "$work/stderr-100.txt" || true
p99 "$work/run100.csv" 100

echo "== running at 10 ms, recording, $long s"
start 10
record_and_run "$work/run10.csv"
sleep 10
r0=$(rss_kib "$pid"); c0=$(cpu_seconds "$pid")
sleep $((long - 10))
r1=$(rss_kib "$pid"); c1=$(cpu_seconds "$pid")
stop
echo "resident memory: ${r0} KiB at 10 s, ${r1} KiB at ${long} s"
echo "CPU from 10 s on: $(echo "$c1 - $c0" | bc) s in $((long - 10)) s"
grep 'run every' "$work/stderr-10.txt" || true
p99 "$work/run10.csv" 10
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
