#!/usr/bin/env bash
# The Windows lane for everything that needs no GUI library (device interface, binding,
# bring-up, readout, simulated board, bar arithmetic), cross-built with mingw-w64 in the
# optimised configuration that ships:
#   64-bit: built, and every test run under Wine;
#   32-bit: built, and the simulated board's exports checked; its tests run under Wine only
#           where this machine's kernel can execute 32-bit programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash scripts/windows/build-gtest.sh x64
bash scripts/windows/build-gtest.sh x86

source scripts/windows/wine-env.sh
qscan_wine_start
trap qscan_wine_stop EXIT

echo "== lane windows-x64-core"
(source scripts/windows/paths.sh x64 && cmake --workflow --preset windows-x64-core)

echo "== lane windows-x86-core"
(
  source scripts/windows/paths.sh x86
  cmake --preset windows-x86-core
  cmake --build --preset windows-x86-core
  if qscan_wine32_works; then
    ctest --preset windows-x86-core
  else
    echo "32-bit programs cannot run on this machine (its kernel runs no 32-bit code):"
    echo "the 32-bit tests are built but not run; the library's exports are checked."
    build=$root/build/windows-x86-core
    cmake -DLIBRARY="$build/bin/ORVANE.dll" -DTOOL=i686-w64-mingw32-objdump \
      "-DEXPECTED=$(sed -n 's/^ORVANE_OPERATION_NAMES:INTERNAL=//p' "$build/CMakeCache.txt")" \
      -P simulator/tests/CheckExports.cmake
  fi
)
