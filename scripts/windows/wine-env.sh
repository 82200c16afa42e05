# Sourced: a Wine prefix of the project's own, outside the repository, and the functions that
# start its background services before tests and stop them afterwards.
#   source scripts/windows/wine-env.sh
#   qscan_wine_start; trap qscan_wine_stop EXIT
#   ctest ...                      # or: wine program.exe
# One 64-bit prefix runs both 32- and 64-bit programs.

export WINEPREFIX=${QSCAN_WINEPREFIX:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillonscan-wine}
export WINEARCH=win64
export WINEDEBUG=-all
# No offer to install Mono or Gecko: both would want a download and a dialog.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Debian's `wine` always starts the 32-bit loader first, which fails outright on a kernel
# without 32-bit support; the 64-bit loader runs 64-bit programs everywhere.
if [ -x /usr/lib/wine/wine64 ]; then QSCAN_WINE64=/usr/lib/wine/wine64; else QSCAN_WINE64=wine64; fi
export QSCAN_WINE64
# Succeeds when 32-bit programs can run here (needs wine32 and a kernel that executes i386 code).
qscan_wine32_works() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Creates the prefix on first use (some 15 s), then keeps a wineserver and the prefix's services
# running: started per program instead, each test waits seconds for them to shut down and
# release ctest's output pipe.
qscan_wine_start() {
  if [ ! -f "$WINEPREFIX/.qscan-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$QSCAN_WINE64" wineboot --init >/dev/null 2>&1 || { echo "Creating the Wine prefix $WINEPREFIX failed" >&2; return 1; }
    wineserver -w
    touch "$WINEPREFIX/.qscan-ready"
  fi
  wineserver -p
  "$QSCAN_WINE64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "Wine cannot run programs in $WINEPREFIX" >&2; return 1; }
}

qscan_wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
