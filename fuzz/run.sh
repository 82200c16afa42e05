#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time, starting from its seed corpus.
# QSCAN_FUZZ_SECONDS sets the time per target (default 30). Fails when any target reports a
# crash, a sanitizer finding, a broken property, a leak or a time-out.
set -euo pipefail
cd "$(dirname "$0")/.."

Seconds="${QSCAN_FUZZ_SECONDS:-30}"
Targets=(readout_fuzz general_form_fuzz tint_paint_fuzz range_code_fuzz table_file_fuzz
         recording_reader_fuzz event_log_reader_fuzz)
# Built only where the broker's client library is found.
if pkg-config --exists libmosquitto 2>/dev/null; then Targets+=(scan_batch_fuzz); fi

cmake --workflow --preset fuzz
# The preset's build names the first targets; the ones added since are built by name.
cmake --build --preset fuzz --target recording_reader_fuzz event_log_reader_fuzz
if [[ " ${Targets[*]} " == *" scan_batch_fuzz "* ]]; then
  cmake --build --preset fuzz --target scan_batch_fuzz
fi

# New inputs go to a scratch copy of the seeds, so the repository stays as it is.
Scratch=build/fuzz/corpus-run
Failed=()
declare -A Executions
for Target in "${Targets[@]}"; do
  rm -rf "$Scratch/$Target" "$Scratch/$Target-artifacts"
  mkdir -p "$Scratch/$Target" "$Scratch/$Target-artifacts"
  cp fuzz/corpus/"$Target"/* "$Scratch/$Target/"
  Log="$Scratch/$Target.log"
  echo "== $Target: ${Seconds} s"
  Status=0
  "build/fuzz/bin/$Target" "$Scratch/$Target" \
    -max_total_time="$Seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$Scratch/$Target-artifacts/" >"$Log" 2>&1 || Status=$?
  Executions[$Target]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$Log" | tail -n 1)
  if [[ $Status -ne 0 ]]; then
    Failed+=("$Target")
    echo "$Target failed (exit $Status); the end of its log ($Log):"
    tail -n 40 "$Log"
  fi
done

echo
echo "Executions per target (${Seconds} s each):"
for Target in "${Targets[@]}"; do
  printf '  %-18s %s\n' "$Target" "${Executions[$Target]:-none}"
done
if [[ ${#Failed[@]} -ne 0 ]]; then
  echo "FAILED: ${Failed[*]} (inputs kept in $Scratch/<target>-artifacts/)"
  exit 1
fi
echo "All fuzz targets ran without a finding."
