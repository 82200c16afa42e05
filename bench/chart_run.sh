#!/usr/bin/env bash
# Black-box cost of the strip chart in the real window on the simulated board, under Xvfb: two
# instances of the program side by side, each with a settings folder of its own, both running
# at 10 ms:
#   A  the chart shown, channels 0-15 over 60 s (its history made at start-up, and filling);
#   B  the chart hidden (its history is made only when the chart is first shown: none here).
# Prints each one's CPU over 60 s, from the process's own user + system time, as % of a core,
# and A's excess over B (target: at most 10 points). With --minutes N both go on until N
# minutes after they started running, and their resident memory then is compared (target: A
# at most 40 MB above B); ten minutes fill A's history.
#   chart_run.sh <program> [--minutes N]
set -euo pipefail
if [ -z "${BENCH_INNER:-}" ]; then
  export BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 2600x1000x24" "$0" "$@"
fi
program=$(realpath "$1")
shift
minutes=0
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    *) echo "usage: chart_run.sh <program> [--minutes N]" >&2; exit 2 ;;
  esac
done
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
declare -A pid window
cleanup() {
  for p in "${pid[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
now() { date +%s.%N; }

# start <name> <left> <chart shown>: the program with settings of its own, its window at <left>
# so that neither covers the other (a covered window would paint less).
start() {
  local config=$work/config-$1
  mkdir -p "$config"
  cat > "$config/quillonscan.ini" <<INI
[Run]
IntervalMs=10

[Chart]
Shown=$3
Channels="0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"
SpanMs=60000
Width=560

[Window]
Left=$2
Top=0
Width=600
Height=900
INI
  XDG_CONFIG_HOME=$config "$program" 2>"$work/stderr-$1.txt" &
  pid[$1]=$!
  # The window may be made again once the chart joins it: the one that stays is the one to use.
  timeout 30 xdotool search --sync --onlyvisible --pid "${pid[$1]}" --name '^Form1$' >/dev/null ||
    true
  sleep 2
  window[$1]=$(xdotool search --onlyvisible --pid "${pid[$1]}" --name '^Form1$' | tail -n 1) || true
  if [ -z "${window[$1]}" ]; then
    echo "no window for $1: $(tail -n 1 "$work/stderr-$1.txt")" >&2
    exit 1
  fi
}
# run <name>: F5 (Acquisition > Run) to its window.
run() {
  xdotool windowfocus --sync "${window[$1]}"
  sleep 0.3
  xdotool key F5
}
stop() {
  python3 "$(dirname "$0")/../window/tests/e2e/close_window.py" "${window[$1]}"
  wait "${pid[$1]}" || echo "$1 ended with status $?"
  unset "pid[$1]"
}
# verdict <value> <limit>
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "met" : "MISSED") }'; }

# A shared machine's other work shows in every figure here: say how busy it was.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
start A 0 1
start B 1300 0
run A
run B
started=$(now)
sleep 5  # past the start of the runs

echo "== CPU over 60 s, both running at 10 ms"
t0=$(now); a0=$(cpu_ticks "${pid[A]}"); b0=$(cpu_ticks "${pid[B]}")
sleep 60
t1=$(now); a1=$(cpu_ticks "${pid[A]}"); b1=$(cpu_ticks "${pid[B]}")
read -r a b excess < <(awk -v t="$ticks" -v s="$(echo "$t1 - $t0" | bc)" \
  -v a="$((a1 - a0))" -v b="$((b1 - b0))" \
  'BEGIN { pa = 100 * a / t / s; pb = 100 * b / t / s; printf "%.1f %.1f %.1f\n", pa, pb, pa - pb }')
echo "A (chart shown):  ${a}% of a core"
echo "B (chart hidden): ${b}% of a core"
echo "A - B: ${excess} points (target <= 10: $(verdict "$excess" 10))"
echo "resident memory at 65 s: A $(($(rss_kib "${pid[A]}") / 1024)) MB, B $(($(rss_kib "${pid[B]}") / 1024)) MB"

if [ "$minutes" -gt 0 ]; then
  echo "== both running until $minutes minutes after they started"
  left=$(echo "$started + $minutes * 60 - $(now)" | bc)
  if [ "$(echo "$left > 0" | bc)" = 1 ]; then sleep "$left"; fi
  ra=$(rss_kib "${pid[A]}")
  rb=$(rss_kib "${pid[B]}")
  difference=$(awk -v a="$ra" -v b="$rb" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
  echo "resident memory at $minutes min: A ${ra} KiB, B ${rb} KiB"
  echo "A - B: ${difference} MB (target <= 40: $(verdict "$difference" 40))"
fi

stop A
stop B
# Each run's own line: both must have kept to 100 scans a second.
echo "A: $(grep -h 'run every' "$work/stderr-A.txt" || echo 'no run line')"
echo "B: $(grep -h 'run every' "$work/stderr-B.txt" || echo 'no run line')"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
