#!/usr/bin/env bash
# End to end on Windows, under Wine in Xvfb: the real quillonscan.exe on the ORVANE.dll beside
# it, with fixed readings and the board's trace on. Alt+S as a user presses it, the rows and
# their bars on screen compared pixel for pixel with the same window drawn by the reference tool
# (window_bar_reference.exe, same code, same library and readings), the close button's message,
# and the trace of the run ending with the reset.
#   wine_run.sh <wine> <quillonscan.exe> <window_bar_reference.exe> <output folder>
# Runs in a Wine prefix of its own (QSCAN_WINEPREFIX_E2E), whose services it stops at the end,
# so tests running beside it in the shared prefix are left alone.
set -euo pipefail
wine=$1
program=$2
reference=$3
out=$4
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/../../../scripts/xwindow.sh"

export QSCAN_WINEPREFIX=${QSCAN_WINEPREFIX_E2E:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillonscan-wine-e2e}
source "$here/../../../scripts/windows/wine-env.sh"
# A server of this display's own: one left from another display would draw elsewhere.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
trap 'qscan_wine_stop' EXIT
qscan_wine_start
# No settings from an earlier run: the window opens in its designed place and size.
rm -f "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/quillonscan.ini"

# Fixed readings: the range's ends, zero, halves, an unwritten channel and a reading beyond the
# range, then a ramp, so every visible bar has its own length.
readings="10,-10,0,5,-5,-,12.5,-0.001,0.001,9.999,-9.999"
readings+=$(awk 'BEGIN { for (c = 11; c < 128; c++) printf ",%.3f", ((c * 37) % 200 - 100) / 10 }')
export ORVANE_SIM_READINGS=$readings ORVANE_SIM_TRACE=1

# The expected picture first, from the reference tool in the same display and prefix.
"$wine" "$reference" 'Z:'"$out"'/reference.png' 'Z:'"$out"'/rows.txt' 2>"$out/reference-trace.txt" ||
  fail "the reference tool failed: $(tail -3 "$out/reference-trace.txt")"

# The reference tool's window gone, so the search below finds the program's.
xwindow_gone '^Form1$' 10 || fail "the reference tool's window stayed on screen"

"$wine" "$program" 2>"$out/trace.txt" &
pid=$!
window=$(xwindow_wait '^Form1$' 30) || true
[ -n "$window" ] || fail "no window appeared"
# No window manager: give the window the keyboard as one would; Wine ignores events sent to a
# window directly, so the keys go to the focused one.
timeout 20 xdotool windowfocus --sync "$window" || fail "the window could not be focused"
sleep 1
xdotool key alt+s
sleep 1
import -window root "$out/screen.png"
# Besides the reference, some bars' lengths from the readings themselves: channels 0 to 7 span
# 0 to 2 V, the others -10 to 10 V.
python3 "$here/match_client.py" "$out/screen.png" "$out/reference.png" "$out/rows.txt" \
  0=1 1=0 2=0 3=1 5=0 6=1 7=0 8=0.50005 9=0.99995 11=0.035 14=0.59 16=0.96 20=0.7 ||
  fail "the rows on screen differ from the expected picture"
colours=$(convert "$out/screen.png" -format %c histogram:info:-)
grep -q '#0000FF' <<<"$colours" || fail "no blue bar on screen"

# The close button's message (WM_DELETE_WINDOW); the program must end by itself, status 0.
python3 "$here/close_window.py" "$window"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "the program did not end on close"; fi
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"

sed -n 's/^ORVANE simulator: //p' "$out/trace.txt" | tr -d '\r' >"$out/calls.txt"
diff -u - "$out/calls.txt" <<'TXT' || fail "the calls of the run differ"
ResolveDeviceIndex(4294967293) -> 0
QueryDeviceInfo(0, ptr, null, null, null, null) -> 0
ADC_SetCal(0, ":AUTO:") -> 0
ADC_SetConfig(0, [04 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 00 07 00], 21) -> 0
ADC_InitFastITScanV(0) -> 0
ADC_GetFastITScanV(0, ptr) -> 0
ADC_ResetFastITScanV(0) -> 0
TXT
echo "end to end under Wine: ok"
