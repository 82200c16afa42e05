#!/usr/bin/env python3
"""`quillonscan-cli stats` beside pandas on the same recording, in one run.

Makes a recording of 2,000,000 scans of 8 channels with the full values (scan --raw), and the
same scans as JSON Lines, then times `stats` on both and pandas' read_csv + describe on the
CSV, each the best of three, and prints MB/s and the ratios with their targets:
  stats on the CSV               at least 1 GB/s
  pandas / stats                 at least 8
  stats on JSON Lines / the CSV  at least half the CSV's MB/s
Usage: bench/stats_run.py QUILLONSCAN_CLI [SCANS]
"""
import os
import subprocess
import sys
import tempfile
import time

PANDAS = ("import pandas, sys\n"
          "frame = pandas.read_csv(sys.argv[1])\n"
          "frame.describe()\n")


def best_of(runs, command):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        took = time.monotonic() - start
        best = took if best is None else min(best, took)
    return best


def to_json_lines(csv_path, jsonl_path):
    """The same scans, field for field, as the recorder writes JSON Lines."""
    with open(csv_path, encoding="utf-8") as source, \
            open(jsonl_path, "w", encoding="utf-8", newline="\n") as out:
        names = source.readline().rstrip("\n").split(",")
        keys = ['"%s":' % name for name in names[2:]]
        for line in source:
            fields = line.rstrip("\n").split(",")
            values = []
            for key, value in zip(keys, fields[2:]):
                if value == "":
                    value = "null"
                elif value in ("NaN", "+Inf", "-Inf"):
                    value = '"%s"' % value
                values.append(key + value)
            out.write('{"scan":%s,"time":"%s",%s}\n' % (fields[0], fields[1], ",".join(values)))


def main():
    cli = sys.argv[1]
    scans = int(sys.argv[2]) if len(sys.argv) > 2 else 2_000_000
    python = "/usr/bin/python3"  # Debian's, with Debian's pandas
    with tempfile.TemporaryDirectory() as folder:
        csv_path = os.path.join(folder, "raw.csv")
        jsonl_path = os.path.join(folder, "raw.jsonl")
        subprocess.run([cli, "scan", "-n", str(scans), "-c", "0-7", "--raw", "-o", csv_path],
                       check=True, stderr=subprocess.DEVNULL)
        to_json_lines(csv_path, jsonl_path)
        csv_mb = os.path.getsize(csv_path) / 1e6
        jsonl_mb = os.path.getsize(jsonl_path) / 1e6

        ours = best_of(3, [cli, "stats", csv_path])
        ours_jsonl = best_of(3, [cli, "stats", jsonl_path])
        theirs = None
        if subprocess.run([python, "-c", "import pandas"], capture_output=True).returncode == 0:
            theirs = best_of(3, [python, "-c", PANDAS, csv_path])

    def line(label, seconds, mb, ratio=None, target=None, verdict=None):
        text = f"{label:<34}{seconds:>8.3f} s{mb / seconds:>9.0f} MB/s"
        if ratio is not None:
            text += f"{ratio:>8.2f}  target {target}  {'met' if verdict else 'MISSED'}"
        print(text)

    print(f"\nquillonscan-cli stats, {scans:,} scans of 8 channels (--raw), best of 3:")
    print(f"{'':<34}{'time':>10}{'speed':>14}{'ratio':>8}")
    line(f"stats, CSV ({csv_mb:.0f} MB)", ours, csv_mb, csv_mb / ours / 1000, ">= 1 GB/s",
         csv_mb / ours >= 1000)
    if theirs is not None:
        line("pandas read_csv + describe", theirs, csv_mb, theirs / ours, ">= 8x", theirs / ours >= 8)
    else:
        print(f"{'pandas read_csv + describe':<34}  skipped: Debian's python3-pandas is missing")
    jsonl_ratio = (jsonl_mb / ours_jsonl) / (csv_mb / ours)
    line(f"stats, JSON Lines ({jsonl_mb:.0f} MB)", ours_jsonl, jsonl_mb, jsonl_ratio,
         ">= 0.5 of the CSV's MB/s", jsonl_ratio >= 0.5)


if __name__ == "__main__":
    main()
