#!/usr/bin/env bash
# Load in a real window under Xvfb: Alt+S presses queued faster than the board answers are all
# handled, and the window then closes normally. Built with the asan preset, the program's exit
# status also says that the run leaked nothing of ours.
#   load.sh <program> <output folder> [presses]
set -euo pipefail
program=$1
out=$2
presses=${3:-1000}
mkdir -p "$out"
source "$(dirname "$0")/common.sh"
scans() { grep -c 'ADC_GetFastITScanV(0, ptr) -> 0' "$out/load-trace.txt" || true; }

# Each scan takes 2 ms on the board; the keys come with no delay at all.
ORVANE_SIM_TRACE=1 ORVANE_SIM_SCAN_MS=2 "$program" 2>"$out/load-trace.txt" &
pid=$!
window=$(xwindow_wait '^Form1$' 60) || fail "no window appeared"
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --delay 0 --repeat "$presses" alt+s

for _ in $(seq 600); do
  [ "$(scans)" -ge "$presses" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended during the presses"
  sleep 0.1
done
[ "$(scans)" -eq "$presses" ] || fail "$(scans) of $presses presses were handled"

status=0
close_and_wait "$window" "$pid" || status=$?
[ "$status" -eq 0 ] || { grep -A20 -m1 'ERROR: \|leak' "$out/load-trace.txt" >&2 || true; fail "the program ended with status $status"; }
tail -n 1 "$out/load-trace.txt" | grep -q 'ADC_ResetFastITScanV(0) -> 0' || fail "no reset at the end"
echo "load: $presses presses handled, closed normally"
