#!/usr/bin/env bash
# Builds the two Debian packages from the release preset, installs them into this machine,
# starts the installed program under Xvfb, presses Scan, closes it, and uninstalls them again.
# Needs root (or sudo): it runs dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate packaging/quillonscan.desktop

cmake --preset release -DQSCAN_BUILD_TESTS=OFF -DQSCAN_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release
out=$root/build/release/packages
rm -rf "$out" && mkdir -p "$out"
(cd build/release && cpack -B "$out" >/dev/null)
viewer=$(ls "$out"/quillonscan_*.deb)
simulator=$(ls "$out"/quillonscan-simulator_*.deb)

# Dependencies computed from the binaries; the simulated board recommended.
dpkg-deb -f "$viewer" Depends | grep -q 'libqt6widgets6' || fail "viewer package lacks its Qt dependency"
dpkg-deb -f "$viewer" Recommends | grep -q 'quillonscan-simulator' || fail "viewer does not recommend the simulator"
dpkg-deb -c "$viewer" | grep -q './usr/share/applications/quillonscan.desktop' || fail "no desktop entry"
dpkg-deb -c "$viewer" | grep -q './usr/share/icons/hicolor/48x48/apps/quillonscan.png' || fail "no icon"

"${sudo_cmd[@]}" apt-get install -y -q "$viewer" "$simulator" >/dev/null
trap '"${sudo_cmd[@]}" dpkg --purge quillonscan quillonscan-simulator >/dev/null 2>&1 || true' EXIT
[ -x /usr/lib/quillonscan/quillonscan ] || fail "program not installed in its own folder"
[ -f /usr/lib/quillonscan/libORVANE.so ] || fail "simulated board not installed beside the program"
[ "$(readlink -f "$(command -v quillonscan)")" = /usr/lib/quillonscan/quillonscan ] ||
  fail "quillonscan on the PATH does not lead to the installed program"

# Started from the PATH, from another folder, with no library search path set.
trace=$(mktemp)
(cd / && env -u LD_LIBRARY_PATH xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  ORVANE_SIM_TRACE=1 quillonscan 2>"$1" & pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Form1$" | head -n 1)
  xdotool windowfocus --sync "$window"; sleep 0.5
  xdotool key alt+s; sleep 0.5
  python3 "$2" "$window"
  wait "$pid"' _ "$trace" "$root/window/tests/e2e/close_window.py")
grep -q 'ADC_InitFastITScanV(0) -> 0' "$trace" || { cat "$trace"; fail "the installed program did not bring the board up"; }
grep -q 'ADC_GetFastITScanV(0, ptr) -> 0' "$trace" || { cat "$trace"; fail "Scan was not pressed"; }
tail -n 1 "$trace" | grep -q 'ADC_ResetFastITScanV(0)' || { cat "$trace"; fail "no reset on close"; }

"${sudo_cmd[@]}" dpkg --purge quillonscan quillonscan-simulator >/dev/null
trap - EXIT
[ ! -e /usr/lib/quillonscan ] || fail "files left after uninstalling"
[ ! -e /usr/bin/quillonscan ] || fail "link left after uninstalling"
echo "packages: ok ($(basename "$viewer"), $(basename "$simulator"))"
