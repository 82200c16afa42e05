#!/usr/bin/env bash
# Builds the two Debian packages from the package preset, installs them into this machine,
# starts the installed program under Xvfb, presses Scan, closes it, and uninstalls them again.
# Where the program is installed already, the machine is not touched: the packages are unpacked
# into a scratch root and started from there. Needs root (or sudo) for apt-get and dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the installed program (from another folder, with no library search path set) under
# Xvfb, presses Alt+S, closes the window, and checks the board's trace of the run.
run_installed() {
  local trace
  trace=$(mktemp)
  (cd / && env -u LD_LIBRARY_PATH xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    source "$4"
    ORVANE_SIM_TRACE=1 "$1" 2>"$2" & pid=$!
    window=$(xwindow_wait "^Form1$" 60) || { echo "no window appeared" >&2; exit 1; }
    xdotool windowfocus --sync "$window"; sleep 0.5
    xdotool key alt+s; sleep 0.5
    python3 "$3" "$window"
    wait "$pid"' _ "$1" "$trace" "$root/window/tests/e2e/close_window.py" "$root/scripts/xwindow.sh")
  grep -q 'ADC_InitFastITScanV(0) -> 0' "$trace" || { cat "$trace"; fail "the installed program did not bring the board up"; }
  grep -q 'ADC_GetFastITScanV(0, ptr) -> 0' "$trace" || { cat "$trace"; fail "Scan was not pressed"; }
  tail -n 1 "$trace" | grep -q 'ADC_ResetFastITScanV(0)' || { cat "$trace"; fail "no reset on close"; }
  rm -f "$trace"
}

# The installed recorder on the simulated board: its status line, then ten CSV rows that
# Python's csv module reads back whole, and the board's reset as its last call.
run_installed_cli() {
  local scratch status rows
  scratch=$(mktemp -d)
  status=$(cd / && env -u LD_LIBRARY_PATH "$1" status) || fail "quillonscan-cli status failed"
  [ "$status" = "OK: Found PID 8059 at index 0." ] || fail "quillonscan-cli status: $status"
  (cd / && ORVANE_SIM_TRACE=1 env -u LD_LIBRARY_PATH "$1" scan -n 10 -o "$scratch/ten.csv" 2>"$scratch/trace") ||
    { cat "$scratch/trace"; fail "quillonscan-cli scan failed"; }
  rows=$(python3 -c 'import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline=""))); assert all(len(r) == 130 for r in rows); print(len(rows) - 1)' "$scratch/ten.csv") ||
    fail "the recorder's CSV does not read back"
  [ "$rows" = 10 ] || fail "the recorder wrote $rows rows, not 10"
  grep '^ORVANE simulator: ' "$scratch/trace" | tail -n 1 | grep -q 'ADC_ResetFastITScanV(0)' ||
    { cat "$scratch/trace"; fail "the recorder did not release the board"; }
  rm -rf "$scratch"
}

desktop-file-validate packaging/quillonscan.desktop

out=$root/build/package/packages
rm -rf "$out"
cmake --workflow --preset package >/dev/null
viewer=$(ls "$out"/quillonscan_*.deb)
simulator=$(ls "$out"/quillonscan-simulator_*.deb)

# Dependencies computed from the binaries; the simulated board recommended.
grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$viewer" Depends)" || fail "viewer package lacks its Qt dependency"
# The broker's client library, loaded only once a client is made, is named outright.
grep -q 'libmosquitto1' <<<"$(dpkg-deb -f "$viewer" Depends)" || fail "viewer package lacks its broker client library"
grep -q 'quillonscan-simulator' <<<"$(dpkg-deb -f "$viewer" Recommends)" || fail "viewer does not recommend the simulator"
contents=$(dpkg-deb -c "$viewer")
grep -q './usr/share/applications/quillonscan.desktop' <<<"$contents" || fail "no desktop entry"
grep -q './usr/share/icons/hicolor/48x48/apps/quillonscan.png' <<<"$contents" || fail "no icon"
grep -q './usr/lib/quillonscan/quillonscan-cli$' <<<"$contents" || fail "no quillonscan-cli"
grep -q './usr/bin/quillonscan-cli -> ' <<<"$contents" || fail "no quillonscan-cli link on the PATH"
grep -q './usr/share/man/man1/quillonscan-cli.1.gz' <<<"$contents" || fail "no quillonscan-cli manual page"
grep -q './usr/share/man/man1/quillonscan.1.gz' <<<"$contents" || fail "no quillonscan manual page"
grep -q './lib/systemd/system/quillonscan-record@.service$' <<<"$contents" || fail "no recording service unit"
grep -q './usr/share/doc/quillonscan/examples/example.conf$' <<<"$contents" || fail "no example recording configuration"

# Each package names its licences in Debian's machine-readable copyright format: every licence
# a Files paragraph names has its text in a paragraph of its own.
check_copyright() {
  local package=$1 deb=$2
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright" >"$scratch_docs/copyright" ||
    fail "$package has no copyright file"
  python3 - "$scratch_docs/copyright" <<'PY' || fail "$package: its copyright file is not in the machine-readable format"
import re, sys
paragraphs = [p for p in re.split(r"\n\s*\n", open(sys.argv[1], encoding="utf-8").read().strip())]
fields = []
for p in paragraphs:
    fs = {}
    for line in p.splitlines():
        if not line.startswith((" ", "\t")):
            name, _, value = line.partition(":")
            fs[name] = value.strip()
    fields.append((fs, p))
header = fields[0][0]
assert header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", "Format"
files = [fs for fs, _ in fields[1:] if "Files" in fs]
assert files and all(fs.get("Copyright") and fs.get("License") for fs in files), "Files paragraphs"
texts = {fs["License"] for fs, p in fields[1:] if "Files" not in fs and "License" in fs and "\n " in p}
named = {n for fs in files for n in re.split(r"\s+(?:and|or)\s+", fs["License"])}
missing = named - texts
assert not missing, "no text for " + ", ".join(sorted(missing))
PY
}
scratch_docs=$(mktemp -d)
check_copyright quillonscan "$viewer"
check_copyright quillonscan-simulator "$simulator"

# The changelog both packages carry starts with the version they are built as.
for deb in "$viewer" "$simulator"; do
  package=$(dpkg-deb -f "$deb" Package)
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.gz" | gzip -dc >"$scratch_docs/changelog" ||
    fail "$package has no changelog"
  [ "$(dpkg-parsechangelog -l "$scratch_docs/changelog" -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "$package: packaging/debian/changelog does not start with version $(dpkg-deb -f "$deb" Version)"
done
rm -rf "$scratch_docs"

# lintian on both packages: an error, or a warning that packaging/debian/*.lintian-overrides
# does not explain, fails the check. Whatever it reports is shown.
lintian_status=0
lintian_output=$(lintian --display-info --display-experimental --pedantic --fail-on error,warning \
  "$viewer" "$simulator" 2>&1) || lintian_status=$?
# Said whenever it runs as root, as the check does to install the packages.
lintian_output=$(grep -v '^running with root privileges is not recommended!$' <<<"$lintian_output" || true)
if [ -n "$lintian_output" ]; then printf 'lintian:\n%s\n' "$lintian_output"; else echo "lintian: nothing to report"; fi
[ "$lintian_status" = 0 ] || fail "lintian found errors or warnings without an override (status $lintian_status)"

# A machine that has the program installed already (perhaps with the vendor's library in its
# folder) is left alone: the packages are then only unpacked into a scratch root and started
# from there.
if dpkg-query -W quillonscan quillonscan-simulator >/dev/null 2>&1 || [ -e /usr/lib/quillonscan ]; then
  echo "quillonscan is installed on this machine: checking the packages in a scratch root"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  dpkg-deb -x "$viewer" "$scratch" && dpkg-deb -x "$simulator" "$scratch"
  "${sudo_cmd[@]}" apt-get install -s -q "$viewer" "$simulator" >/dev/null ||
    fail "the packages' dependencies cannot be met"
  program=$scratch/usr/bin/quillonscan
  [ "$(readlink -f "$program")" = "$scratch/usr/lib/quillonscan/quillonscan" ] ||
    fail "the link on the PATH does not lead to the program's folder"
  [ -f "$scratch/usr/lib/quillonscan/libORVANE.so" ] || fail "simulated board not beside the program"
  run_installed "$program"
  [ "$(readlink -f "$scratch/usr/bin/quillonscan-cli")" = "$scratch/usr/lib/quillonscan/quillonscan-cli" ] ||
    fail "the quillonscan-cli link on the PATH does not lead to the program's folder"
  run_installed_cli "$scratch/usr/bin/quillonscan-cli"
  echo "packages: ok in a scratch root ($(basename "$viewer"), $(basename "$simulator"))"
  exit 0
fi

"${sudo_cmd[@]}" apt-get install -y -q "$viewer" "$simulator" >/dev/null
trap '"${sudo_cmd[@]}" dpkg --purge quillonscan quillonscan-simulator >/dev/null 2>&1 || true' EXIT
[ -x /usr/lib/quillonscan/quillonscan ] || fail "program not installed in its own folder"
[ -f /usr/lib/quillonscan/libORVANE.so ] || fail "simulated board not installed beside the program"
[ "$(readlink -f "$(command -v quillonscan)")" = /usr/lib/quillonscan/quillonscan ] ||
  fail "quillonscan on the PATH does not lead to the installed program"

run_installed "$(command -v quillonscan)"
[ "$(readlink -f "$(command -v quillonscan-cli)")" = /usr/lib/quillonscan/quillonscan-cli ] ||
  fail "quillonscan-cli on the PATH does not lead to the installed program"
run_installed_cli "$(command -v quillonscan-cli)"

"${sudo_cmd[@]}" dpkg --purge quillonscan quillonscan-simulator >/dev/null
trap - EXIT
[ ! -e /usr/lib/quillonscan ] || fail "files left after uninstalling"
[ ! -e /usr/bin/quillonscan ] || fail "link left after uninstalling"
[ ! -e /usr/bin/quillonscan-cli ] || fail "quillonscan-cli link left after uninstalling"
echo "packages: ok ($(basename "$viewer"), $(basename "$simulator"))"
