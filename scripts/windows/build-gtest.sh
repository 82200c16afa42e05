#!/usr/bin/env bash
# Builds GoogleTest and GoogleMock, static, for Windows from the source that Debian's googletest
# package installs. Installs into $QSCAN_WINDOWS_GTEST (see paths.sh); does nothing when that
# folder is complete.
# Usage: build-gtest.sh <x64|x86>     (run scripts/windows/setup.sh first)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/paths.sh" "${1:-}"
jobs=${QSCAN_WINDOWS_JOBS:-2}
stamp="$QSCAN_WINDOWS_GTEST/.complete"
src=/usr/src/googletest

if [ -f "$stamp" ]; then
  echo "GoogleTest for $qscan_win_arch is ready: $QSCAN_WINDOWS_GTEST"
  exit 0
fi
[ -f "$src/CMakeLists.txt" ] || { echo "$src is missing: install the googletest package" >&2; exit 1; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! mkdir -p "$QSCAN_WINDOWS_CACHE" 2>/dev/null || [ ! -w "$QSCAN_WINDOWS_CACHE" ]; then
  "${sudo_cmd[@]}" mkdir -p "$QSCAN_WINDOWS_CACHE"
  "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$QSCAN_WINDOWS_CACHE"
fi

build="$QSCAN_WINDOWS_CACHE/build/$(basename "$QSCAN_WINDOWS_GTEST")"
rm -rf "$build" "$QSCAN_WINDOWS_GTEST"
mkdir -p "$build"
echo "Building GoogleTest for $qscan_win_arch"
{
  nice -n 19 cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$QSCAN_WINDOWS_GTEST" "${qscan_gtest_options[@]}" &&
  nice -n 19 cmake --build "$build" --parallel "$jobs" &&
  nice -n 19 cmake --install "$build"
} >"$build.log" 2>&1 || { tail -40 "$build.log" >&2; echo "GoogleTest build failed; log: $build.log" >&2; exit 1; }
printf '%s\n' "$qscan_gtest_version" "$(qscan_win_compiler_id)" "${qscan_gtest_options[@]}" >"$QSCAN_WINDOWS_GTEST/.build-options"
rm -rf "$build" "$build.log"
# Written last: an interrupted build never looks complete.
touch "$stamp"
echo "GoogleTest for $qscan_win_arch installed: $QSCAN_WINDOWS_GTEST ($(du -sh "$QSCAN_WINDOWS_GTEST" | cut -f1))"
