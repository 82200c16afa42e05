# Sourced: a Wine prefix of the project's own, outside the repository, and the functions that
# start its background services before tests and stop them afterwards.
#   source scripts/windows/wine-env.sh
#   trap qscan_wine_stop EXIT; qscan_wine_start
#   ctest ...                      # or: "$QSCAN_WINE64" program.exe
# One 64-bit prefix runs both 32- and 64-bit programs.

export WINEPREFIX=${QSCAN_WINEPREFIX:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillonscan-wine}
export WINEARCH=win64
export WINEDEBUG=-all
# No offer to install Mono or Gecko: both would want a download and a dialog. No debugger for a
# program that crashes, whatever the caller's overrides: once Wine's winedbg has attached, the
# program's Unix status is 0, so a crashed test would pass; without it the program ends with
# its exception code's low byte (an access violation: 5) after Wine's line naming the address.
case ";${WINEDLLOVERRIDES:-};" in
  *";mscoree,mshtml=;winedbg.exe=d;"*) ;;  # sourced before
  *) export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=;winedbg.exe=d" ;;
esac

# Debian's `wine` always starts the 32-bit loader first, which fails outright on a kernel
# without 32-bit support; the 64-bit loader runs 64-bit programs everywhere. Debian's loader
# goes through fixed-layout/, as the tests' does, so that it starts every time.
qscan_wine_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -x /usr/lib/wine/wine64 ]; then
  QSCAN_WINE64=$qscan_wine_scripts/fixed-layout/wine64
else
  QSCAN_WINE64=wine64
fi
export QSCAN_WINE64
# Where 32-bit code runs through QEMU (scripts/windows/i386.sh), a CPU model without AVX2:
# Qt's AVX2 painting reads past the end of a page with a masked load, which QEMU faults.
if [ -f /proc/sys/fs/binfmt_misc/qemu-i386 ] &&
  head -n 1 /proc/sys/fs/binfmt_misc/qemu-i386 | grep -qx enabled; then
  export QEMU_CPU=${QEMU_CPU:-Nehalem}
fi

# Succeeds when 32-bit programs can run here: wine32 installed and i386 code running, natively or
# emulated. `wine --version` answers even where no 32-bit program can start, so the check is a
# real 32-bit program.
qscan_i386_runs() {
  bash "$(dirname "${BASH_SOURCE[0]}")/i386.sh" --check >/dev/null 2>&1
}
qscan_prefix_has_32bit() { [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; }
qscan_wine32_works() {
  [ -x /usr/lib/wine/wine ] && qscan_i386_runs && qscan_prefix_has_32bit || return 1
  "$QSCAN_WINE64" 'C:\windows\syswow64\cmd.exe' /c exit 0 </dev/null >/dev/null 2>&1
}

# Creates the prefix on first use (some 15 s), then keeps a wineserver and the prefix's services
# running: started per program instead, each test waits seconds for them to shut down and
# release ctest's output pipe.
qscan_wine_start() {
  # A prefix made while 32-bit code could not run has an empty syswow64 and never gains one.
  if [ -f "$WINEPREFIX/.qscan-ready" ] && [ -x /usr/lib/wine/wine ] && qscan_i386_runs &&
    ! qscan_prefix_has_32bit; then
    echo "Making the Wine prefix $WINEPREFIX again: it lacks its 32-bit side"
    qscan_wine_stop
    rm -f "$WINEPREFIX/.qscan-ready"
  fi
  if [ ! -f "$WINEPREFIX/.qscan-ready" ]; then
    # Nothing left running on the folder about to go.
    qscan_wine_stop
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    # Its words kept: a failure says why, not only that it failed.
    local boot_log
    boot_log=$(mktemp)
    if ! "$QSCAN_WINE64" wineboot --init >"$boot_log" 2>&1; then
      tail -n 20 "$boot_log" >&2
      rm -f "$boot_log"
      echo "Creating the Wine prefix $WINEPREFIX failed" >&2
      return 1
    fi
    rm -f "$boot_log"
    wineserver -w
    touch "$WINEPREFIX/.qscan-ready"
  fi
  # Status 2 when this prefix's server is up already (a second start): it is kept.
  wineserver -p || [ $? = 2 ]
  "$QSCAN_WINE64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "Wine cannot run programs in $WINEPREFIX" >&2; return 1; }
  qscan_desktop_start
}

# Starts desktop-keeper.c, which holds the desktop until the server stops, so that explorer.exe
# starts here with none of a test's streams. Built in the prefix: a folder of this user's.
qscan_desktop_start() {
  local exe=$WINEPREFIX/quillonscan-desktop-keeper.exe pid_file=$WINEPREFIX/.qscan-desktop-keeper.pid
  local log=$WINEPREFIX/.qscan-desktop-keeper.log pid waited=0
  # One keeper a prefix: a pid of this prefix's that is still the keeper.
  if [ -f "$pid_file" ] && pid=$(cat "$pid_file") &&
    grep -qa quillonscan-desktop-keeper "/proc/$pid/cmdline" 2>/dev/null &&
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
    return 0
  fi
  if [ ! -f "$exe" ] || [ "$qscan_wine_scripts/desktop-keeper.c" -nt "$exe" ]; then
    command -v x86_64-w64-mingw32-gcc >/dev/null ||
      { echo "No mingw-w64 compiler for $exe: run scripts/windows/setup.sh" >&2; return 1; }
    # A name of its own until complete.
    x86_64-w64-mingw32-gcc -O2 -Wall -o "$exe.$$.tmp" "$qscan_wine_scripts/desktop-keeper.c" &&
      mv "$exe.$$.tmp" "$exe" || { rm -f "$exe.$$.tmp"; echo "Building $exe failed" >&2; return 1; }
  fi
  # Only its own streams, none of this shell's descriptors: a CI pipe it held would stay open.
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    exec "$QSCAN_WINE64" "$exe"
  ) </dev/null >"$log" 2>&1 &
  pid=$!
  disown "$pid" 2>/dev/null || true
  echo "$pid" >"$pid_file"
  until grep -q "^ready" "$log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || [ $waited -ge 600 ]; then
      kill "$pid" 2>/dev/null || true
      echo "The desktop of $WINEPREFIX did not start: $(tail -n 3 "$log" 2>/dev/null)" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Every program of the prefix ended, the keeper with them (a `wineserver -w` before this waits
# for ever once the keeper runs).
qscan_wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -f "$WINEPREFIX/.qscan-desktop-keeper.pid"
}
