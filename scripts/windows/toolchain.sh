#!/usr/bin/env bash
# Builds what the Windows lanes link against and that is missing from the machine's cache: static
# GoogleTest and Qt and the MQTT client library, first for 64-bit, then for 32-bit Windows. After each architecture it writes
# <status folder>/toolchain-<arch>.status ("<seconds> ok" or "<seconds> failed (<status>)"),
# which scripts/windows/lane.sh waits for when the two run side by side.
#   toolchain.sh [<status folder>]      (run scripts/windows/setup.sh first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-}
if [ -n "$out" ]; then
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
fi
current=
report() {
  [ -n "$out" ] && [ -n "$current" ] &&
    echo "$((SECONDS - start)) $1" >"$out/toolchain-$current.status.tmp" &&
    mv "$out/toolchain-$current.status.tmp" "$out/toolchain-$current.status"
  return 0
}
# Any end before an architecture is done (a failure, a signal) is reported for it too, so no
# lane waits for it forever.
trap 'ended=$?; [ $ended = 0 ] || report "failed ($ended)"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

for arch in x64 x86; do
  current=$arch
  start=$SECONDS
  bash "$here/build-gtest.sh" "$arch"
  bash "$here/build-qt.sh" "$arch"
  bash "$here/build-mosquitto.sh" "$arch"
  report ok
done
current=
