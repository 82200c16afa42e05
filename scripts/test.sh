#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, GUI tests included, headless. The lanes
# are CMake workflow presets (CMakePresets.json):
#   core     what needs no GUI library, configured with Qt hidden
#   dev      debug build, warnings as errors
#   release  the optimised build that ships
#   asan     AddressSanitizer and UndefinedBehaviorSanitizer
# then everything cross-built for 64- and 32-bit Windows, with the 64-bit tests, end-to-end run
# and installer round trip under Wine (scripts/windows/lane.sh); the Debian packages installed,
# started, and removed again (scripts/package-check.sh); and each fuzz target for a bounded time
# (QSCAN_FUZZ_SECONDS, 30 s by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/format-check.sh
for Lane in core dev release asan; do
  echo "== lane $Lane"
  cmake --workflow --preset "$Lane"
done

bash scripts/windows/lane.sh
bash scripts/package-check.sh
bash fuzz/run.sh
