#!/usr/bin/env bash
# End to end: the real program on the simulated board in a real X window under Xvfb, driven as
# a user would, with the board's trace showing every call of the run.
#   run.sh <program> <output folder>
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/common.sh"

# Starts the program with the given simulator knobs, waits for its window, prints its id.
start() {
  local trace=$1; shift
  env "$@" ORVANE_SIM_TRACE=1 "$program" 2>"$trace" &
  pid=$!
  window=$(xwindow_wait '^Form1$' 60) || true
  [ -n "$window" ] || fail "no window appeared"
  # No window manager runs here: give the window the keyboard as one would.
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

# Closes the window as a user would; the program must end by itself, with status 0.
finish() { close_and_wait "$window" "$pid" || fail "the program ended with status $?"; }

calls() { sed -n 's/^ORVANE simulator: //p' "$1"; }

# --- A run on the simulated board: Alt+S, then a click on the button, then close. ---
start "$out/trace.txt"
xdotool key alt+s
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
# A 300 x 400 client inside the classic 308 x 427 outer size, centred on the 1024 x 768 screen
# (no window manager here, so no frame is added around it). The menu bar (19) above the client
# area and the status bar (19) below it belong to the window, outside the client area: the
# client height is the window's less both, and the outer size centred is 308 x (427 + 38).
bars=$((19 + 19))
[ "$WIDTH $((HEIGHT - bars))" = "300 400" ] || fail "client area $WIDTH x $((HEIGHT - bars))"
[ "$X $Y" = "$(((1024 - 308) / 2)) $(((768 - (427 + bars)) / 2))" ] ||
  fail "window at $X,$Y, not centred"
xdotool mousemove --sync $((X + 36)) $((Y + 19 + 12)) click 1
sleep 0.5
import -window root "$out/window.png"
# The wheel over the rows scrolls them.
xdotool mousemove --sync $((X + 150)) $((Y + 19 + 200)) click 5
sleep 0.5
import -window root "$out/window-wheel.png"
[ "$(compare -metric AE "$out/window.png" "$out/window-wheel.png" null: 2>&1 || true)" != 0 ] ||
  fail "the wheel did not scroll the rows"
finish

calls "$out/trace.txt" > "$out/calls.txt"
# Bring-up, two scans (Alt+S and the click), and the reset when the window closed.
diff -u - "$out/calls.txt" <<'TXT' || fail "the calls of the run differ"
ResolveDeviceIndex(4294967293) -> 0
QueryDeviceInfo(0, ptr, null, null, null, null) -> 0
ADC_SetCal(0, ":AUTO:") -> 0
ADC_SetConfig(0, [04 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 00 07 00], 21) -> 0
ADC_InitFastITScanV(0) -> 0
ADC_GetFastITScanV(0, ptr) -> 0
ADC_GetFastITScanV(0, ptr) -> 0
ADC_ResetFastITScanV(0) -> 0
TXT
# The bars are drawn in the default blue tint.
colours=$(convert "$out/window.png" -format %c histogram:info:-)
grep -q '#0000FF' <<<"$colours" || fail "no blue bar in the screenshot"

# --- No board attached: the window still opens, Scan reports, closing still resets. ---
start "$out/trace-none.txt" ORVANE_SIM_BOARD=none
xdotool key alt+s
sleep 0.5
import -window root "$out/window-none.png"
finish
calls "$out/trace-none.txt" > "$out/calls-none.txt"
diff -u - "$out/calls-none.txt" <<'TXT' || fail "the calls without a board differ"
ResolveDeviceIndex(4294967293) -> 4294967295
ADC_GetFastITScanV(4294967295, ptr) -> 1
ADC_ResetFastITScanV(4294967295) -> 1
TXT
echo "end to end: ok"
