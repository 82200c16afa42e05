# Waiting for X windows by name, sourced by the scripts that drive a real window.
#
# xdotool's search walks every window on the display and exits on the first X error, so a window
# that goes away during the walk (a tooltip, Wine's short-lived helper windows) ends the search
# with nothing found. These helpers search again until their deadline instead, and tell "no such
# window" apart from a search cut short.

# xwindow_wait <name regex> <seconds> [first|last]: prints the id of a visible window whose name
# matches (the first found, or the last: the newest of several), waiting up to <seconds>.
# Returns 1 if none appeared in time.
xwindow_wait() {
  local name=$1 deadline=$((SECONDS + $2)) pick=${3:-first} found
  while :; do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null) || true
    if [ -n "$found" ]; then
      if [ "$pick" = last ]; then tail -n 1 <<<"$found"; else head -n 1 <<<"$found"; fi
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# xwindow_gone <name regex> <seconds>: returns 0 once a whole search finds no visible window whose
# name matches, 1 if one is still there after <seconds>.
xwindow_gone() {
  local name=$1 deadline=$((SECONDS + $2)) said status
  while :; do
    status=0
    said=$(xdotool search --onlyvisible --name "$name" 2>&1) || status=$?
    # A clean search that found nothing exits 1 and says nothing; an X error says why.
    [ "$status" = 1 ] && [ -z "$said" ] && return 0
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
