#!/usr/bin/env bash
# Black-box figures of the window beside two peers built from stock Qt widgets only, in a real X
# window under Xvfb, run side by side and alternating over several rounds (bench/PeerStockWindow.cpp,
# bench/PeerTextWindow.cpp):
#   1. CPU per Scan press against the stock window (300 x 400, 128 rows of a label and a bar), from
#      each process's own user + system time over PRESSES Alt+S presses, spaced so each one paints;
#   2. start-up to the first frame against the one-line text window: from the start to the window
#      mapped and painted, both seen by the same Xlib watcher (bench/FirstFrame.cpp);
#   3. resident memory (VmRSS once the window settled) above the one-line text window.
# Prints the medians and the three figures against their targets. With QSCAN_PRESS_BEFORE set to
# another build's bin folder, that build's window runs in the same rounds too, for a change's
# figures before and after side by side.
#   press_run.sh <bin folder> [ROUNDS (default 5)] [PRESSES (default 400)]
set -euo pipefail
bin=$(realpath "$1")
rounds=${2:-5}
presses=${3:-400}
if [ -z "${BENCH_INNER:-}" ]; then
  export BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)
close_window=$(dirname "$(realpath "$0")")/../window/tests/e2e/close_window.py

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

# run <name> <title> <program> <press?> [arguments]: one start, its settled memory, and its presses.
run() {
  local name=$1 title=$2 program=$3 press=$4
  export XDG_CONFIG_HOME=$work/config-$name
  rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"
  local out ms pid window
  out=$("$bin/first_frame" "$title" "$program" "${@:5}" 2>>"$work/stderr-$name.txt")
  read -r ms pid <<<"$out"
  echo "$ms" >>"$work/start-$name"
  window=$(xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  sleep 2
  rss_kib "$pid" >>"$work/rss-$name"
  if [ "$press" = 1 ]; then
    xdotool windowfocus --sync "$window"
    sleep 0.5
    local c0 c1 last
    c0=$(cpu_ticks "$pid")
    xdotool key --delay 10 --repeat "$presses" alt+s
    # Done once the process's CPU time stands still.
    last=-1; c1=$(cpu_ticks "$pid")
    while [ "$c1" != "$last" ]; do last=$c1; sleep 0.3; c1=$(cpu_ticks "$pid"); done
    echo "$c0 $c1" | awk -v t="$ticks" -v n="$presses" '{ printf "%.4f\n", ($2 - $1) / t / n * 1000 }' \
      >>"$work/press-$name"
  fi
  python3 "$close_window" "$window"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; echo "$name did not close" >&2; }
  return 0
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for r in $(seq "$rounds"); do
  # The order turns each round, so none always starts on a cold or a warm machine.
  case $((r % 3)) in
    1) order="ours stock text" ;;
    2) order="stock text ours" ;;
    0) order="text ours stock" ;;
  esac
  order="$order still"
  [ -n "${QSCAN_PRESS_BEFORE:-}" ] && order="$order before"
  for p in $order; do
    case $p in
      ours) run ours Form1 "$bin/quillonscan" 1 ;;
      stock) run stock StockPeer "$bin/peer_stock_window" 1 ;;
      text) run text TextPeer "$bin/peer_text_window" 0 ;;
      still) run still StillPeer "$bin/peer_stock_window" 1 --still ;;
      before) run before Form1 "$(realpath "$QSCAN_PRESS_BEFORE")/quillonscan" 1 ;;
    esac
  done
  echo "round $r of $rounds done"
done

python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
def med(name):
    return statistics.median(float(x) for x in open(f"{work}/{name}"))
def line(label, ours, theirs, unit, figure, target, fmt):
    verdict = "met" if figure <= target else "MISSED"
    print(f"{label:<34}{ours:>10.2f}{unit:<4}{theirs:>10.2f}{unit:<4}{fmt.format(figure):>10}"
          f"{'<=' + fmt.format(target):>10}  {verdict}")
print(f"\nMedians{'':<27}{'ours':>14}{'peer':>14}{'figure':>10}{'target':>10}")
po, ps = med("press-ours"), med("press-stock")
line("CPU per press / stock window", po, ps, " ms", po / ps, 0.35, "{:.3f}")
pf = med("press-still")
print(f"  the press's floor (the stock window setting nothing): {pf:.2f} ms, {pf / ps:.3f} of stock; "
      f"ours above it {po - pf:.2f} ms, the stock window's {ps - pf:.2f} ms")
so, st = med("start-ours"), med("start-text")
line("start-up to first frame / text", so, st, " ms", so / st, 1.1, "{:.3f}")
ro, rt = med("rss-ours") / 1024, med("rss-text") / 1024
line("resident memory above text", ro, rt, " MB", ro - rt, 1.0, "{:+.2f}")
import os
if os.path.exists(f"{work}/press-before"):
    pb, sb, rb = med("press-before"), med("start-before"), med("rss-before") / 1024
    print(f"before: press {pb:.3f} ms ({pb / ps:.3f} of stock), start-up {sb:.1f} ms "
          f"({sb / st:.3f} of text), resident {rb:.2f} MB ({rb - rt:+.2f})")
print(f"stock window: start-up {med('start-stock'):.1f} ms, resident {med('rss-stock') / 1024:.1f} MB")
PY
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
