#!/usr/bin/env bash
# Builds a static Qt 6 (Core, Gui, Widgets, Test) for Windows from Debian's own qt6-base source
# package, the version of the installed Linux Qt, which serves as the host. Installs into
# $QSCAN_WINDOWS_QT (see paths.sh) and does nothing when that folder is complete.
# Usage: build-qt.sh <x64|x86>     (run scripts/windows/setup.sh first)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/paths.sh" "${1:-}"
jobs=${QSCAN_WINDOWS_JOBS:-2}
stamp="$QSCAN_WINDOWS_QT/.complete"

if [ -f "$stamp" ]; then
  echo "Static Qt for $qscan_win_arch is ready: $QSCAN_WINDOWS_QT"
  exit 0
fi
[ -n "$qscan_qt_version" ] || { echo "qt6-base-dev is not installed" >&2; exit 1; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! mkdir -p "$QSCAN_WINDOWS_CACHE" 2>/dev/null || [ ! -w "$QSCAN_WINDOWS_CACHE" ]; then
  "${sudo_cmd[@]}" mkdir -p "$QSCAN_WINDOWS_CACHE"
  "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$QSCAN_WINDOWS_CACHE"
fi

# One unpacked source per Debian version, shared by both architectures (builds are out of tree).
upstream=${qscan_qt_version#*:}; upstream=${upstream%-*}
src_root="$QSCAN_WINDOWS_CACHE/src/qt6-base-$qscan_qt_version"
src="$src_root/qt6-base-${upstream%%+*}"
if [ ! -f "$src_root/.unpacked" ]; then
  rm -rf "$src_root"; mkdir -p "$src_root"
  echo "Fetching the qt6-base $qscan_qt_version source package"
  (cd "$src_root" && apt-get source --download-only "qt6-base=$qscan_qt_version" >/dev/null \
    && dpkg-source --no-check -x ./*.dsc "$(basename "$src")" >/dev/null \
    && rm -f ./*.tar.* ./*.dsc)
  [ -x "$src/configure" ] || { echo "Unpacked source lacks configure: $src" >&2; exit 1; }
  touch "$src_root/.unpacked"
fi

build="$QSCAN_WINDOWS_CACHE/build/$(basename "$QSCAN_WINDOWS_QT")"
rm -rf "$build" "$QSCAN_WINDOWS_QT"
mkdir -p "$build"
cd "$build"
echo "Configuring Qt for $qscan_win_arch in $build"
# Others share the machine: lowest priority throughout.
nice -n 19 "$src/configure" -prefix "$QSCAN_WINDOWS_QT" "${qscan_qt_options[@]}" >configure.log 2>&1 \
  || { tail -40 configure.log >&2; echo "Qt configure failed; log: $build/configure.log" >&2; exit 1; }
echo "Building Qt for $qscan_win_arch (-j$jobs)"
nice -n 19 cmake --build . --parallel "$jobs" >build.log 2>&1 \
  || { tail -40 build.log >&2; echo "Qt build failed; log: $build/build.log" >&2; exit 1; }
nice -n 19 cmake --install . >install.log 2>&1 \
  || { tail -40 install.log >&2; echo "Qt install failed; log: $build/install.log" >&2; exit 1; }
printf '%s\n' "$qscan_qt_version" "$(qscan_win_compiler_id)" "${qscan_qt_options[@]}" >"$QSCAN_WINDOWS_QT/.build-options"
cd /
rm -rf "$build"
# Written last: an interrupted build never looks complete.
touch "$stamp"
echo "Static Qt for $qscan_win_arch installed: $QSCAN_WINDOWS_QT ($(du -sh "$QSCAN_WINDOWS_QT" | cut -f1))"
