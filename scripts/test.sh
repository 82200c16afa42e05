#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, GUI tests included, headless. The lanes
# are CMake workflow presets (CMakePresets.json):
#   core     what needs no GUI library, configured with Qt hidden
#   dev      debug build, warnings as errors
#   release  the optimised build that ships
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     ThreadSanitizer, the tests of the threaded code (session, recorder, window)
# then the Debian packages installed, started, and removed again (scripts/package-check.sh);
# each fuzz target for a bounded time (QSCAN_FUZZ_SECONDS, 30 s by default); and everything
# cross-built for 64- and 32-bit Windows, each architecture's tests, end-to-end run and
# installer round trip under Wine (scripts/windows/lane.sh).
#
# The Windows lanes need a static Qt per architecture, built once per machine (tens of minutes
# each on a cold machine, scripts/windows/build-qt.sh). Those builds start first, in the
# background at the lowest priority, and take the processor time the Linux lanes leave idle;
# each Windows lane waits for its own. The run ends with a table of each lane's time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$SECONDS
logs=$root/build/lanes
mkdir -p "$logs"
rm -f "$logs"/*.status

# lane <name> <command...>: runs one lane and keeps its time for the table.
Names=()
Times=()
Results=()
lane() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== lane $name"
  "$@" || status=$?
  Names+=("$name")
  Times+=($((SECONDS - start)))
  Results+=("$([ $status = 0 ] && echo ok || echo "failed ($status)")")
  return $status
}
table() {
  local i
  echo
  echo "Lane times (s):"
  for i in "${!Names[@]}"; do
    printf '  %-22s %6s  %s\n' "${Names[$i]}" "${Times[$i]}" "${Results[$i]}"
  done
  # The background toolchain builds, as they reported themselves.
  for f in "$logs"/toolchain-*.status; do
    [ -f "$f" ] && printf '  %-22s %6s  %s (background)\n' "$(basename "$f" .status)" \
      "$(cut -d' ' -f1 "$f")" "$(cut -d' ' -f2- "$f")"
  done
  printf '  %-22s %6s\n' total $((SECONDS - started))
}
toolchain_pid=
finish() {
  local status=$?
  if [ -n "$toolchain_pid" ] && kill -0 "$toolchain_pid" 2>/dev/null; then
    kill -- -"$toolchain_pid" 2>/dev/null || kill "$toolchain_pid" 2>/dev/null || true
  fi
  table
  exit $status
}
trap finish EXIT

lane setup bash -c "bash scripts/setup.sh && bash scripts/windows/setup.sh"
lane format bash scripts/format-check.sh

# The Windows toolchain (GoogleTest, Qt and the MQTT client library for each architecture), in
# its own process group so that an early end of the run stops it too.
set -m
bash scripts/windows/toolchain.sh "$logs" >"$logs/toolchain.log" 2>&1 &
toolchain_pid=$!
set +m
export QSCAN_TOOLCHAIN_PID=$toolchain_pid
echo "Building the Windows toolchain in the background (log: $logs/toolchain.log)"

for Lane in core dev release asan tsan; do
  lane "$Lane" cmake --workflow --preset "$Lane"
done
lane package bash scripts/package-check.sh
lane fuzz bash fuzz/run.sh

lane windows bash scripts/windows/lane.sh "$logs"
