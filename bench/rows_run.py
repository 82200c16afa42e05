#!/usr/bin/env python3
"""The recorder's rows per second beside the board alone, on the simulated board.

The board alone is bench/BoardScans.cpp: a C++ loop of scans through the device library and
nothing else, built with the program. Each repetition measures it, then quillonscan-cli scan
-n COUNT back to back with -f csv and -f jsonl, to a file and to a pipe (read by cat), and
takes the run's own time from its summary line (the scans and their rows, not the start-up).
Prints the medians and the ratios ours / board alone, which should be at least TARGET.

  rows_run.py BIN_FOLDER [COUNT] [REPETITIONS]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

TARGET = 0.8


def run_seconds(stderr):
    # "quillonscan-cli: N rows written, ..., 1.234 s"
    return float(re.search(r"([0-9.]+) s$", stderr.strip()).group(1))


def board_alone(folder, count):
    out = subprocess.run([os.path.join(folder, "board_scans"), str(count)],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]) / float(out[1])


def to_file(cli, fmt, count, path):
    result = subprocess.run([cli, "scan", "-n", str(count), "-f", fmt, "-o", path],
                            capture_output=True, text=True, check=True)
    size = os.path.getsize(path)
    os.remove(path)
    for side in (path + ".meta.json", os.path.splitext(path)[0] + ".events.jsonl"):
        if os.path.exists(side):
            os.remove(side)
    return count / run_seconds(result.stderr), size


def to_pipe(cli, fmt, count):
    scan = subprocess.Popen([cli, "scan", "-n", str(count), "-f", fmt],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    reader = subprocess.Popen(["cat"], stdin=scan.stdout, stdout=subprocess.DEVNULL)
    scan.stdout.close()  # cat holds the pipe's reading end alone
    stderr = scan.stderr.read().decode()
    if scan.wait() != 0 or reader.wait() != 0:
        raise SystemExit(f"scan to a pipe failed: {stderr}")
    return count / run_seconds(stderr), None


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300000
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    cli = os.path.join(folder, "quillonscan-cli")
    cases = [(fmt, where) for fmt in ("csv", "jsonl") for where in ("file", "pipe")]
    board, ours, sizes = [], {case: [] for case in cases}, {}
    with tempfile.TemporaryDirectory() as scratch:
        for _ in range(repetitions):
            board.append(board_alone(folder, count))
            for fmt, where in cases:
                if where == "file":
                    rate, size = to_file(cli, fmt, count, os.path.join(scratch, "rows." + fmt))
                    sizes[fmt] = size
                else:
                    rate, _ = to_pipe(cli, fmt, count)
                ours[(fmt, where)].append(rate)
    theirs = statistics.median(board)
    print(f"\nquillonscan-cli scan -n {count} back to back beside the board alone "
          f"(C++ loop of library scans), median of {repetitions}; ours / theirs:")
    print(f"{'comparison':<34}{'ours':>12}{'theirs':>12}{'ratio':>8}{'target':>8}")
    missed = False
    for fmt, where in cases:
        rate = statistics.median(ours[(fmt, where)])
        ratio = rate / theirs
        verdict = "  met" if ratio >= TARGET else "  MISSED"
        missed = missed or ratio < TARGET
        label = f"{fmt} rows/s to a {where}"
        print(f"{label:<34}{rate:>12,.0f}{theirs:>12,.0f}{ratio:>8.3f}{'>=' + str(TARGET):>8}"
              f"{verdict}")
    for fmt, size in sizes.items():
        print(f"{fmt + ' bytes a row':<34}{size / count:>12,.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
