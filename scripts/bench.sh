#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, each comparison side by side in one run,
# then prints the ratios (ours / the usual alternative; below 1 is faster). Extra arguments go
# to the benchmark binary, e.g. --benchmark_filter=StartUp.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target qscan_bench history_memory quillonscan-cli ORVANE board_scans

json=$(mktemp)
trap 'rm -f "$json"' EXIT
QT_QPA_PLATFORM=offscreen build/release/bin/qscan_bench \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@"

python3 - "$json" <<'PY'
import json, sys

rows = json.load(open(sys.argv[1]))["benchmarks"]
def agg(name, stat):
    for r in rows:
        if r.get("run_name") == name and r.get("aggregate_name") == stat:
            return r
    return None

print("\nRatios (median of 5 repetitions; ours / theirs):")
print(f"{'comparison':<34}{'ours':>12}{'theirs':>12}{'ratio':>8}{'target':>8}")
def line(label, ours, theirs, ratio, target, unit):
    verdict = "" if target is None else ("  met" if ratio <= target else "  MISSED")
    tgt = "" if target is None else f"<={target:g}"
    print(f"{label:<34}{ours:>10.2f}{unit}{theirs:>10.2f}{unit}{ratio:>8.3f}{tgt:>8}{verdict}")

SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
def micros(r):
    return r["real_time"] * SCALE[r["time_unit"]]

def timed(ours_name, theirs_name, label, target):
    a, b = agg(ours_name, "median"), agg(theirs_name, "median")
    if a and b:
        line(label, micros(a), micros(b), micros(a) / micros(b), target, "us")

def paired(name, ours_key, theirs_key, label, target):
    r = agg(name, "median")
    if r:
        line(label, r[ours_key], r[theirs_key], r[ours_key] / r[theirs_key], target, "us")

timed("BM_ReadScan128", "BM_SnprintfG15x128", "readout vs snprintf %.15g", 1.0)
timed("BM_CsvRow128", "BM_ReadScan128", "CSV row vs readout (128 ch)", 1.5)
timed("BM_JsonRow128", "BM_ReadScan128", "JSON Lines row vs readout", None)
timed("BM_TableReadoutFull128", "BM_TableReadoutDefault128", "full channel table vs default", 1.2)
timed("BM_StatisticsUpdate128", "BM_ReadScan128", "statistics update vs readout", 0.1)
timed("BM_Alarms128", "BM_ReadScan128", "alarms vs readout", 0.05)
timed("BM_HistoryAppend", "BM_ReadScan128", "history append vs readout", 0.1)
timed("BM_Trigger128", "BM_ReadScan128", "trigger vs readout", 0.05)
# A recording opened into the history beside `stats` on the same file: one pass each.
timed("BM_RecordingOpen", "BM_RecordingStats", "recording open vs stats", 1.5)
# Both weigh every scan of a run: together within a twentieth of its readout.
alarms, trigger, readout = (agg(n, "median") for n in ("BM_Alarms128", "BM_Trigger128", "BM_ReadScan128"))
if alarms and trigger and readout:
    both = micros(alarms) + micros(trigger)
    line("alarms + trigger vs readout", both, micros(readout), both / micros(readout), 0.05, "us")
timed("BM_TintBar/128", "BM_TintStockProgressBar/128", "128 bars vs QProgressBar", 0.5)
paired("BM_ScanPress/manual_time", "ours_us", "stock_us", "Scan press vs stock widgets", 0.5)
paired("BM_StartUp/manual_time", "ours_us", "bare_us", "start-up vs bare QWidget", 1.5)
paired("BM_StartUp/manual_time", "ours_us", "stock_us", "start-up vs stock widgets", None)

timed("BM_ChartFrame60k", "BM_QCustomPlotReplot60k", "chart frame vs QCustomPlot, 60k", 0.2)
if agg("BM_ChartFrame60k", "median") and not agg("BM_QCustomPlotReplot60k", "median"):
    print(f"{'chart frame vs QCustomPlot, 60k':<34}  skipped: built without QCustomPlot for Qt 6")
timed("BM_ChartFrame720k", "BM_ChartFrame60k", "chart frame, 720k vs 60k scans", 1.2)
replot = agg("BM_QCustomPlotReplot720k", "median")
if replot:
    print(f"{'QCustomPlot replot, 720k scans':<34}{micros(replot):>10.2f}us")

envelope = agg("BM_HistoryEnvelope", "median")
if envelope:
    print(f"{'history envelope, 800 of 60,000':<34}{micros(envelope):>10.2f}us")
PY

# The live history (ten minutes of 128 channels) measured on the process: at most 36 MB.
echo
build/release/bin/history_memory 36

# Sustained rows per second of the recorder on the simulated board, back to back, beside the
# board alone: CSV and JSON Lines, to a file and to a pipe.
python3 bench/rows_run.py build/release/bin

# `quillonscan-cli stats` beside pandas on the same recording of 2,000,000 scans, and on the
# same scans as JSON Lines: MB/s and the ratios with their targets.
python3 bench/stats_run.py build/release/bin/quillonscan-cli

# Twenty stations publishing to one broker and one central recorder, side by side with stations
# that do not publish (bench/stations_run.py): every scan written once, the recorder's CPU
# (target <= 0.5 of a core) and what publishing adds to a station (target <= 0.1 of its CPU).
# QSCAN_STATIONS_SECONDS shortens the 60 s run.
echo
scan_help=$(build/release/bin/quillonscan-cli scan --help)
if grep -q -- --publish <<<"$scan_help"; then
  bash bench/stations_run.sh build/release/bin/quillonscan-cli \
    --seconds "${QSCAN_STATIONS_SECONDS:-60}"
else
  echo "stations on one broker: skipped, quillonscan-cli built without publishing"
fi

# The Scan press, the start-up to the first frame and the resident memory of the window in a
# real X window under Xvfb, beside peers from stock Qt widgets only, alternating over five
# rounds (bench/press_run.sh).
echo
cmake --build --preset release -j2 --target quillonscan peer_stock_window peer_text_window first_frame
bash bench/press_run.sh build/release/bin 5 400
