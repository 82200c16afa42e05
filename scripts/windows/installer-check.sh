#!/usr/bin/env bash
# The Windows installer's round trip under Wine in Xvfb, as a user would go through it: a silent
# install into a fresh prefix, the Start-menu entry and the uninstaller's registration, the
# installed program started, Alt+S pressed and the window closed, then a silent uninstall that
# leaves none of it behind. Also checks the portable zip's contents.
#   installer-check.sh <packages folder> [x64|x86]
# The 32-bit installer goes into the same 64-bit prefix, as on a 64-bit Windows: under
# "Program Files (x86)", registered in the registry's 32-bit view.
set -euo pipefail
packages=$(cd "$1" && pwd)
arch=${2:-x64}
case "$arch" in
  x64) bits=win64; program_files="Program Files"; software='HKLM\Software' ;;
  x86) bits=win32; program_files="Program Files (x86)"; software='HKLM\Software\WOW6432Node' ;;
  *) echo "usage: installer-check.sh <packages folder> [x64|x86]" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${QSCAN_INSTALLER_INNER:-}" ]; then
  export QSCAN_INSTALLER_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# Exactly one of each: a stale package of another version must not stand in for this build's.
shopt -s nullglob
setups=("$packages"/quillonscan-*-"$bits"-setup.exe)
zips=("$packages"/quillonscan-*-"$bits".zip)
shopt -u nullglob
[ ${#setups[@]} = 1 ] || fail "not exactly one $bits installer in $packages: ${setups[*]:-none}"
[ ${#zips[@]} = 1 ] || fail "not exactly one $bits zip in $packages: ${zips[*]:-none}"
setup=${setups[0]}
zip=${zips[0]}

# The zip: one folder with the program, the recorder and the simulated board.
folder=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | sort)
for file in quillonscan.exe quillonscan-cli.exe ORVANE.dll LICENSE.txt; do
  grep -qx "$folder/$file" <<<"$listing" || fail "$file is not in $folder/ of the zip"
done
# The licence and the notices of everything linked in, as the installer's licence page shows them.
notices=$(mktemp)
unzip -p "$zip" "$folder/LICENSE.txt" >"$notices"
[ "$(head -c 3 "$notices" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "LICENSE.txt lacks its UTF-8 mark"
for text in 'MIT License' 'GNU LESSER GENERAL PUBLIC LICENSE' 'GCC RUNTIME LIBRARY EXCEPTION' \
  'CLI11' 'nlohmann-json' 'MINGW-W64 RUNTIME' 'HarfBuzz' 'FreeType' \
  'LIBMOSQUITTO' 'Eclipse Distribution License' 'OPENSSL' 'Apache License'; do
  grep -q "$text" "$notices" || fail "LICENSE.txt does not name $text"
done

# A prefix of its own, fresh each time: nothing left from an earlier install can pass for this one.
export QSCAN_WINEPREFIX=${QSCAN_WINEPREFIX_INSTALL:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillonscan-wine-install}
source "$here/wine-env.sh"
source "$here/../xwindow.sh"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
rm -rf "$WINEPREFIX"
trap 'qscan_wine_stop; rm -f "$notices"' EXIT
qscan_wine_start
wine=$QSCAN_WINE64
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/$program_files/QUILLON Scan"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/QUILLON Scan"
uninstall_key="$software"'\Microsoft\Windows\CurrentVersion\Uninstall\QUILLON Scan'

# The simulated board stays a component the user may leave out (no "SectionIn RO").
nsi=$packages/_CPack_Packages/$bits/NSIS/project.nsi
if [ -f "$nsi" ]; then
  sed -n '/^Section "Simulated board/,/^SectionEnd/p' "$nsi" | grep -q . ||
    fail "no simulated-board section in $nsi"
  ! sed -n '/^Section "Simulated board/,/^SectionEnd/p' "$nsi" | grep -q 'SectionIn RO' ||
    fail "the simulated board cannot be left out"
  grep -q 'MUI_PAGE_LICENSE .*LICENSE.txt' "$nsi" || fail "the installer shows no licence page"
fi

echo "Installing $(basename "$setup") silently"
# Returns when the installer has finished (the prefix's server stays up, so no wineserver -w).
timeout 300 "$wine" "$setup" /S || fail "the installer failed or hung (status $?)"
for file in quillonscan.exe quillonscan-cli.exe ORVANE.dll LICENSE.txt Uninstall.exe; do
  [ -f "$installed/$file" ] || fail "$file was not installed into $installed"
done
cmp -s "$notices" "$installed/LICENSE.txt" || fail "the installed LICENSE.txt differs from the zip's"
[ -f "$menu/QUILLON Scan.lnk" ] || fail "no Start-menu entry in $menu"
"$wine" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
  fail "the uninstaller is not registered ($uninstall_key)"

# close_and_wait <window> <pid>: the close button's message; the program must end by itself.
close_and_wait() {
  python3 "$here/../../window/tests/e2e/close_window.py" "$1"
  for _ in $(seq 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$2" 2>/dev/null; then kill "$2"; fail "the installed program did not end on close"; fi
  local status=0
  wait "$2" || status=$?
  [ "$status" = 0 ] || fail "the installed program ended with status $status"
  # Its window gone too, so the next search cannot find it.
  xwindow_gone '^Form1$' 10 || fail "the installed program's window stayed on screen after it ended"
}
find_window() {
  local found
  found=$(xwindow_wait '^Form1$' 30) || true
  [ -n "$found" ] || fail "$1 showed no program window"
  echo "$found"
}

# The Start-menu entry starts the installed program.
"$wine" start /wait /unix "$menu/QUILLON Scan.lnk" &
pid=$!
window=$(find_window "the Start-menu entry")
close_and_wait "$window" "$pid"

# The installed program on the installed simulated board, with its trace: Alt+S, then close.
trace=$(mktemp)
ORVANE_SIM_TRACE=1 "$wine" "C:\\$program_files\\QUILLON Scan\\quillonscan.exe" 2>"$trace" &
pid=$!
window=$(find_window "the installed program")
timeout 20 xdotool windowfocus --sync "$window" || fail "the window could not be focused"
sleep 1
xdotool key alt+s
sleep 1
close_and_wait "$window" "$pid"
calls=$(sed -n 's/^ORVANE simulator: //p' "$trace" | tr -d '\r')
rm -f "$trace"
grep -q '^ADC_GetFastITScanV(0, ptr) -> 0$' <<<"$calls" || fail "Alt+S scanned nothing: $calls"
[ "$(tail -n 1 <<<"$calls")" = "ADC_ResetFastITScanV(0) -> 0" ] ||
  fail "the run did not end with the reset: $calls"

echo "Uninstalling silently"
timeout 120 "$wine" "C:\\$program_files\\QUILLON Scan\\Uninstall.exe" /S ||
  fail "the uninstaller failed or hung (status $?)"
# The uninstaller copies itself away and returns at once; wait for the copy to finish its work.
for _ in $(seq 600); do
  [ -e "$installed/Uninstall.exe" ] || [ -e "$menu" ] || break
  sleep 0.1
done
for file in quillonscan.exe quillonscan-cli.exe ORVANE.dll LICENSE.txt Uninstall.exe; do
  [ ! -e "$installed/$file" ] || fail "$file is still installed after the uninstall"
done
[ ! -e "$menu" ] || fail "the Start-menu entry is still there after the uninstall"
if "$wine" reg query "$uninstall_key" >/dev/null 2>&1; then
  fail "the uninstaller is still registered after the uninstall"
fi
echo "installer round trip: ok ($(basename "$setup"), $(du -k "$setup" | cut -f1) KiB;" \
  "$(basename "$zip"), $(du -k "$zip" | cut -f1) KiB)"
