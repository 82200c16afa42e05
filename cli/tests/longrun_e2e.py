#!/usr/bin/env python3
"""A long unattended run, compressed: the simulated board's ramp scanned back to back, the whole
run recorded in files of a fixed number of rows (--rotate Nrows), a trigger re-arming on each
crossing recording files of its own beside it (--trigger-output), and an alarm on the same
channel. Checked from the files alone:

- every scan index appears exactly once across the rotated files, in order;
- each triggered file holds the recording's own rows, begins its pre-trigger time (to a scan)
  before its crossing, and no two triggered files share a scan;
- the alarm events in the rotated files' event logs are what the alarm rules, worked out here
  from the recorded values, say they should be.

Usage: longrun_e2e.py [--emulator PROGRAM] <quillonscan-cli> <a device library lacking an
                      operation> TestLongRun
QSCAN_LONG_SCANS and QSCAN_LONG_ROWS set the run's length and the rows a file (default 60000 and
10000); QSCAN_LONG_RAMP the volts a scan (default 0.002).
"""
import csv
import datetime
import glob
import json
import os
import re
import subprocess
import sys
import time
import unittest

import e2e

SCANS = int(os.environ.get("QSCAN_LONG_SCANS", "60000"))
ROWS = int(os.environ.get("QSCAN_LONG_ROWS", "10000"))
RAMP = os.environ.get("QSCAN_LONG_RAMP", "0.002")
PRE_MS = 20
# The session reads a scan's steady time (which the pre-trigger part is chosen by) and its UTC
# time (which the rows show) one after the other: a stall between the two readings shows as this
# much at most in the rows.
JITTER_MS = 5
LEVEL = 5.0
HIGH, DEADBAND, DELAY = 8.0, 0.5, 3
STAMPED = re.compile(r"-(\d{8}T\d{6}\.\d{3}Z)\.csv$")


def ms(text):
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f%z")
    return round(moment.timestamp() * 1000)


def rows_of(path):
    with open(path, encoding="utf-8", newline="") as file:
        reader = csv.reader(file)
        header = next(reader)
        return header, [(int(r[0]), ms(r[1]), float(r[2])) for r in reader]


def events_of(path):
    with open(path + ".events.jsonl", encoding="utf-8") as file:
        return [json.loads(line) for line in file]


def expected_alarms(values):
    """The alarm rules on one high limit: raised on the DELAY-th scan in a row above HIGH (at the
    limit is within it), cleared once at or below HIGH - DEADBAND."""
    events, active, beyond = [], False, 0
    for scan, value in values:
        if not active:
            beyond = beyond + 1 if value > HIGH else 0
            if beyond >= DELAY:
                events.append(("alarm-raised", scan))
                active, beyond = True, 0
        elif value <= HIGH - DEADBAND:
            events.append(("alarm-cleared", scan))
            active = False
    return events


class TestLongRun(e2e.Folder):
    def test_rotated_and_triggered_files_hold_every_scan_once_and_agree_with_the_rules(self):
        table = self.path("table.csv")
        with open(table, "w", encoding="utf-8", newline="") as file:
            file.write("channel,name,unit,scale,low,high,deadband,delay\n"
                       f"0,ch0,V,1,,{HIGH:g},{DEADBAND:g},{DELAY}\n")
        args = ["scan", "-n", str(SCANS), "-c", "0", "--raw", "--table", table,
                "-o", self.path("run.csv"), "--rotate", f"{ROWS}rows",
                "--trigger", f"ch0 > {LEVEL:g}", "--pre", f"{PRE_MS}ms", "--post-scans", "100",
                "--rearm", "--trigger-output", self.path("hit.csv")]
        started = time.monotonic()
        result = subprocess.run(e2e.command(args), env=e2e.environment({"ORVANE_SIM_RAMP": RAMP}),
                                capture_output=True, encoding="utf-8", timeout=3000)
        took = time.monotonic() - started
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])

        # The whole run, file after file.
        rotated = sorted(glob.glob(self.path("run-*.csv")))
        self.assertEqual(len(rotated), -(-SCANS // ROWS))
        whole = []
        for path in rotated:
            header, rows = rows_of(path)
            self.assertEqual(header, ["scan", "time", "ch0"])
            self.assertLessEqual(len(rows), ROWS)
            whole += rows
        self.assertEqual([r[0] for r in whole], list(range(SCANS)))
        by_scan = {r[0]: r for r in whole}

        # Each triggered file: the recording's rows, its crossing, its pre-trigger part.
        hits = sorted(glob.glob(self.path("hit-*.csv")))
        crossings = [s for (s, _, v), (_, _, before) in zip(whole[1:], whole)
                     if v > LEVEL and before <= LEVEL]
        self.assertGreaterEqual(len(hits), 3)
        seen = set()
        for path in hits:
            with self.subTest(file=os.path.basename(path)):
                _, rows = rows_of(path)
                scans = [r[0] for r in rows]
                self.assertEqual(scans, list(range(scans[0], scans[0] + len(scans))))
                self.assertFalse(seen & set(scans))
                seen |= set(scans)
                self.assertEqual(rows, [by_scan[s] for s in scans])
                fired = [e for e in events_of(path) if e["kind"] == "triggered"]
                self.assertEqual(len(fired), 1)
                trigger = fired[0]["scan"]
                self.assertIn(trigger, crossings)
                self.assertEqual(by_scan[trigger][1], ms(fired[0]["time"]))
                # Named by the trigger's time; the pre-trigger part reaches back its time, to a
                # scan: its first row within it, the scan before that beyond it (times are kept
                # to the millisecond, hence the one of slack each way, and read apart from the
                # steady clock the part is chosen by, hence JITTER_MS).
                stamp = STAMPED.search(path).group(1)
                self.assertEqual(stamp, datetime.datetime.fromtimestamp(
                    by_scan[trigger][1] / 1000, datetime.timezone.utc).strftime(
                        "%Y%m%dT%H%M%S.%f")[:-3] + "Z")
                t = by_scan[trigger][1]
                self.assertLessEqual(t - rows[0][1], PRE_MS + 1 + JITTER_MS)
                if rows[0][0] > 0 and rows[0][0] - 1 not in seen:
                    self.assertGreaterEqual(t - by_scan[rows[0][0] - 1][1],
                                            PRE_MS - 1 - JITTER_MS)
                self.assertEqual(rows[-1][0], trigger + 100)
        # Every crossing while armed fired (the last ones may fall past the run's end).
        fired_all = sorted(e["scan"] for p in hits for e in events_of(p) if e["kind"] == "triggered")
        self.assertEqual(fired_all, [c for c in crossings if c + 100 < SCANS][:len(fired_all)])
        self.assertGreaterEqual(len(fired_all), len([c for c in crossings if c + 100 < SCANS]))

        # The alarms as the rotated files' logs tell them, against the rules.
        logged = [(e["kind"], e["scan"]) for p in rotated for e in events_of(p)
                  if e["kind"].startswith("alarm-")]
        expected = expected_alarms([(r[0], r[2]) for r in whole])
        self.assertGreaterEqual(len(expected), 4)
        self.assertEqual(logged, expected)
        print(f"{SCANS} scans, {len(rotated)} rotated files, {len(hits)} triggered files, "
              f"{len(expected)} alarm events, {took:.1f} s", file=sys.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + e2e.ARGS[2:])
