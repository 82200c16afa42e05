#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, GUI tests included, headless:
# the whole suite in the dev build and again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Debian packages installed, started, and removed again, and each fuzz target for a
# bounded time (QSCAN_FUZZ_SECONDS, 30 s by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset dev
cmake --build --preset dev
ctest --preset dev

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

bash scripts/package-check.sh
bash fuzz/run.sh
