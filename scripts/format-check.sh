#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (.clang-format).
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t Files < <(git ls-files '*.cpp' '*.h' '*.cpp.in')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${Files[@]}"
else
  clang-format --dry-run --Werror "${Files[@]}"
  echo "format: ${#Files[@]} files as clang-format has them"
fi
