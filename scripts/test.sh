#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, GUI tests included, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
