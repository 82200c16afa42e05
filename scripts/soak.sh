#!/usr/bin/env bash
# Builds the release preset and presses Scan 100,000 times in one process on the simulated
# board (window shown offscreen, repainted after every press). Prints resident memory and the
# cost of the first and last thousand presses; exits non-zero when either drifts beyond its
# limit. Takes a minute or two. An argument sets another number of presses.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target qscan_soak
QT_QPA_PLATFORM=offscreen build/release/bin/qscan_soak "$@"
