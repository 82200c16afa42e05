# Shared by the real-window scripts, sourced with their arguments: they run themselves again
# inside Xvfb, and close the program's window as a user would.
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${E2E_INNER:-}" ]; then
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/../../../scripts/xwindow.sh"

# The program keeps its settings (window place, interval) in the user's config folder: each
# script starts from none, and leaves the user's own alone.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

# close_and_wait <window> <pid>: asks the window to close (WM_DELETE_WINDOW, as its close button
# does), waits up to 10 s for the program to end by itself, and returns its exit status.
close_and_wait() {
  python3 "$here/close_window.py" "$1"
  for _ in $(seq 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$2" 2>/dev/null; then kill "$2"; fail "the program did not end on close"; fi
  local status=0
  wait "$2" || status=$?
  return "$status"
}

# dialog <title>: waits for a dialog of that title and gives it the keyboard.
dialog() {
  local id
  id=$(xwindow_wait "^$1\$" 10 last) || fail "no dialog '$1'"
  xdotool windowfocus --sync "$id"
  sleep 0.3
}

# menu <keys...>: opens Acquisition (Alt+A) in $window and picks the item by its underlined
# letter.
menu() {
  xdotool windowfocus --sync "$window"
  xdotool key alt+a
  sleep 0.3
  xdotool key "$@"
}
