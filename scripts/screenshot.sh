#!/usr/bin/env bash
# Makes docs/images/chart.png again: the window on the simulated board's live signals, scanning
# every 50 ms, with the chart of six channels on -10..10 V beside the rows, taken in Xvfb once
# the chart's 10 s span has filled.
#   bash scripts/screenshot.sh [program]   (default: build/dev/bin/quillonscan, built first)
# Needs xvfb-run, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
self=$(realpath "$0")
if [ -z "${SCREENSHOT_INNER:-}" ]; then
  for tool in xvfb-run xdotool import convert python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
  done
  program=${1:+$(realpath "$1")}
  cd "$(dirname "$self")/.."
  if [ -z "$program" ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target quillonscan ORVANE
    program=$PWD/build/dev/bin/quillonscan
  fi
  export SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$self" "$program"
fi
cd "$(dirname "$self")/.."
program=$1
export QT_QPA_PLATFORM=xcb
source scripts/xwindow.sh

# Settings of its own: the user's are left alone.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
cat > "$XDG_CONFIG_HOME/quillonscan.ini" <<'INI'
[Run]
IntervalMs=50

[Chart]
Shown=1
Channels="8,9,10,11,12,13"
Fixed="8:-10:10;9:-10:10;10:-10:10;11:-10:10;12:-10:10;13:-10:10"
SpanMs=10000
Width=600

[Window]
Left=0
Top=0
Width=308
Height=520
INI

xdotool mousemove 1270 790
"$program" 2>/dev/null &
pid=$!
window=$(xwindow_wait '^Form1$' 30) || { echo "no window appeared" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key F5
sleep 11
mkdir -p docs/images
import -window "$window" "$XDG_CONFIG_HOME/window.png"
python3 window/tests/e2e/close_window.py "$window"
wait "$pid"
convert "$XDG_CONFIG_HOME/window.png" -strip -define png:compression-level=9 docs/images/chart.png
echo "docs/images/chart.png: $(identify -format '%w x %h' docs/images/chart.png)," \
  "$(($(stat -c %s docs/images/chart.png) / 1024)) KiB"
