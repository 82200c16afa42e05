#!/usr/bin/env bash
# The Windows lane: everything cross-built with mingw-w64 in the optimised configuration that
# ships, against a static Qt built once per machine from Debian's own source (cached outside the
# repository, see build-qt.sh):
#   64-bit: built; every test under Wine (the GUI tests offscreen, the real window in Xvfb);
#           installer and zip; the installer's round trip in a fresh Wine prefix.
#   32-bit: built; installer and zip; the simulated board's exports checked. Its tests run
#           under Wine only where this machine's kernel executes 32-bit programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
started=$SECONDS

bash scripts/windows/setup.sh
for arch in x64 x86; do
  bash scripts/windows/build-gtest.sh "$arch"
  bash scripts/windows/build-qt.sh "$arch"
done
echo "Windows toolchain ready after $((SECONDS - started)) s"

source scripts/windows/wine-env.sh
qscan_wine_start
trap qscan_wine_stop EXIT

echo "== lane windows-x64"
(source scripts/windows/paths.sh x64 && cmake --workflow --preset windows-x64)
bash scripts/windows/installer-check.sh build/windows-x64/packages

echo "== lane windows-x86"
(
  source scripts/windows/paths.sh x86
  cmake --preset windows-x86
  cmake --build --preset windows-x86
  if qscan_wine32_works; then
    ctest --preset windows-x86
  else
    echo "32-bit programs cannot run on this machine (its kernel runs no 32-bit code):"
    echo "the 32-bit tests are built but not run; the library's exports are checked."
    build=$root/build/windows-x86
    cmake -DLIBRARY="$build/bin/ORVANE.dll" -DTOOL=i686-w64-mingw32-objdump \
      "-DEXPECTED=$(sed -n 's/^ORVANE_OPERATION_NAMES:INTERNAL=//p' "$build/CMakeCache.txt")" \
      -P simulator/tests/CheckExports.cmake
  fi
  cpack --preset windows-x86
)
ls -l build/windows-x64/packages/*.exe build/windows-x64/packages/*.zip \
  build/windows-x86/packages/*.exe build/windows-x86/packages/*.zip
echo "Windows lane done in $((SECONDS - started)) s"
