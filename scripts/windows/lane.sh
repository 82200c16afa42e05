#!/usr/bin/env bash
# The Windows lanes: everything cross-built with mingw-w64 in the optimised configuration that
# ships, against a static Qt built once per machine from Debian's own source (cached outside the
# repository, see build-qt.sh). For each architecture: built; every test under Wine (the GUI
# tests offscreen, the real window in Xvfb); installer and zip; the installer's round trip in a
# fresh Wine prefix. 32-bit programs run natively where the kernel runs 32-bit code and through
# QEMU where it does not (i386.sh).
#   lane.sh                     builds the toolchain first where it is missing
#   lane.sh <status folder>     waits instead for scripts/windows/toolchain.sh, running beside
#                               it and reporting there (as scripts/test.sh runs them)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
status_folder=${1:-}
started=$SECONDS

bash scripts/windows/setup.sh

# toolchain <arch>: GoogleTest, Qt and the MQTT client library for that architecture ready. Beside toolchain.sh, its
# report is waited for first; either way the two scripts then build what is missing (nothing, once
# it reported) and check the folders complete.
toolchain() {
  local arch=$1 file waited=$SECONDS
  if [ -n "$status_folder" ]; then
    file=$status_folder/toolchain-$arch.status
    [ -f "$file" ] || echo "Waiting for the $arch toolchain (log: $status_folder/toolchain.log)"
    until [ -f "$file" ]; do
      # A builder that is gone without a word (killed) would leave this waiting for ever.
      if [ -n "${QSCAN_TOOLCHAIN_PID:-}" ] && ! kill -0 "$QSCAN_TOOLCHAIN_PID" 2>/dev/null; then
        sleep 1
        [ -f "$file" ] && break
        tail -n 40 "$status_folder/toolchain.log" >&2
        echo "The toolchain build ended before the $arch toolchain was ready" >&2
        return 1
      fi
      sleep 5
    done
    if [ "$(cut -d' ' -f2- "$file")" != ok ]; then
      tail -n 40 "$status_folder/toolchain.log" >&2
      echo "The $arch toolchain build $(cut -d' ' -f2- "$file")" >&2
      return 1
    fi
    echo "The $arch toolchain is ready (waited $((SECONDS - waited)) s)"
  fi
  bash scripts/windows/build-gtest.sh "$arch"
  bash scripts/windows/build-qt.sh "$arch"
  bash scripts/windows/build-mosquitto.sh "$arch"
}

source scripts/windows/wine-env.sh
# Set first: a start that fails half way leaves nothing running either.
trap qscan_wine_stop EXIT
qscan_wine_start
qscan_wine32_works || { echo "Wine cannot start 32-bit programs in $WINEPREFIX" >&2; exit 1; }

for arch in x64 x86; do
  echo "== lane windows-$arch"
  step=$SECONDS
  toolchain "$arch"
  (source scripts/windows/paths.sh "$arch" && cmake --workflow --preset "windows-$arch")
  bash scripts/windows/installer-check.sh "build/windows-$arch/packages" "$arch"
  echo "windows-$arch: $((SECONDS - step)) s"
done
ls -l build/windows-x64/packages/*.exe build/windows-x64/packages/*.zip \
  build/windows-x86/packages/*.exe build/windows-x86/packages/*.zip
echo "Windows lanes done in $((SECONDS - started)) s ($root)"
