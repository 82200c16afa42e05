#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quillonscan
exec build/dev/bin/quillonscan "$@"
