#!/usr/bin/env python3
"""quillonscan-cli scan --trigger end to end: the simulated board's ramp crossing a level, each
crossing recorded to a file of its own that begins its pre-trigger time before it.

Usage: trigger_e2e.py [--emulator PROGRAM] <quillonscan-cli> <a device library lacking an
                      operation> <TestClass>...
The helpers and the program's arguments are e2e.py's.
"""
import csv
import datetime
import io
import json
import os
import re
import sys
import unittest

import e2e
from e2e import run

NAME = re.compile(r"^hit-(\d{8}T\d{6}\.\d{3}Z)\.csv$")


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f%z")


class TestTrigger(e2e.Folder):
    def test_each_crossing_gets_a_file_beginning_its_pre_trigger_time_before(self):
        # Channel 0 steps by 0.25 V a scan from -10 V to 10 V: it crosses 5 V once every 80 scans.
        result = run(["scan", "-c", "0-1", "--trigger", "ch0 > 5", "--pre", "200ms",
                      "--post", "500ms", "--holdoff", "100ms", "--rearm", "-d", "3s", "-i", "10ms",
                      "-o", self.path("hit.csv")], {"ORVANE_SIM_RAMP": "0.25"})
        self.assertEqual(result.returncode, 0, result.stderr)
        names = sorted(os.listdir(self.folder))
        files = [n for n in names if NAME.match(n)]
        self.assertGreaterEqual(len(files), 2, names)
        self.assertEqual(sorted(n for n in names if n not in files),
                         sorted(n + x for n in files for x in (".events.jsonl", ".meta.json")))
        seen = set()
        for number, name in enumerate(files):
            with self.subTest(file=name):
                with open(self.path(name), encoding="utf-8", newline="") as file:
                    rows = list(csv.DictReader(file))
                scans = [int(r["scan"]) for r in rows]
                # Every scan once, none missing between the pre-trigger part and the rest.
                self.assertEqual(scans, list(range(scans[0], scans[0] + len(scans))))
                self.assertFalse(seen & set(scans))
                seen |= set(scans)
                values = [float(r["ch0"]) for r in rows]
                crossing = next(i for i in range(1, len(values))
                                if values[i] > 5 and values[i - 1] <= 5)
                # At the level is not beyond it: 5 V is the scan before, 5.25 V the trigger.
                self.assertEqual(values[crossing - 1:crossing + 1], [5.0, 5.25])
                self.assertTrue(all(v <= 5 for v in values[:crossing]), values[:crossing])
                times = [utc(r["time"]) for r in rows]
                ms = lambda a, b: (b - a).total_seconds() * 1000
                # The pre-trigger time to a scan (the times are rounded down to the millisecond);
                # the slack below is for scans late on a loaded machine.
                self.assertLessEqual(ms(times[0], times[crossing]), 201)
                self.assertGreaterEqual(ms(times[0], times[crossing]), 150)
                self.assertLessEqual(ms(times[crossing], times[-1]), 501)
                # The end of the run may cut the last file short.
                if number < len(files) - 1:
                    self.assertGreaterEqual(ms(times[crossing], times[-1]), 450)
                # Named by the trigger's time, to the millisecond.
                stamp = NAME.match(name).group(1)
                self.assertEqual(rows[crossing]["time"].replace("-", "").replace(":", ""), stamp)
                with open(self.path(name + ".meta.json"), encoding="utf-8") as file:
                    meta = json.load(file)
                self.assertEqual([c["name"] for c in meta["columns"]], ["ch0", "ch1"])
                # Its own event log: what began it, its start and its stop, at their scans.
                self.assertEqual(meta["events"], name + ".events.jsonl")
                with open(self.path(name + ".events.jsonl"), encoding="utf-8") as file:
                    events = [json.loads(line) for line in file]
                self.assertEqual([(e["kind"], e["scan"]) for e in events],
                                 [("triggered", scans[crossing]),
                                  ("recording-started", scans[crossing]),
                                  ("recording-stopped", scans[-1])])
                self.assertEqual(events[0]["value"], 5.25)
        lines = result.stderr.splitlines()
        self.assertEqual(sum("triggered by ch0 > 5 (5.25)" in l for l in lines), len(files),
                         result.stderr)

    def test_an_alarm_term_fires_on_the_scan_that_raised_the_alarm(self):
        table = self.path("t.csv")
        with open(table, "w", encoding="utf-8", newline="") as file:
            file.write("channel,name,unit,scale,high,delay\n0,Inlet,V,1,5,2\n")
        result = run(["scan", "-n", "400", "-c", "0", "--table", table, "--trigger", "alarm",
                      "--post-scans", "3", "--rearm", "-o", self.path("hit.csv")],
                     {"ORVANE_SIM_RAMP": "0.25"})
        self.assertEqual(result.returncode, 0, result.stderr)
        files = sorted(n for n in os.listdir(self.folder) if NAME.match(n))
        # The ramp passes 5 V once every 80 scans; the alarm raises on the second scan above.
        self.assertEqual(len(files), 5, os.listdir(self.folder))
        for name in files:
            with self.subTest(file=name):
                with open(self.path(name + ".events.jsonl"), encoding="utf-8") as file:
                    events = [json.loads(line) for line in file]
                fired = [e["scan"] for e in events if e["kind"] == "triggered"]
                raised = [e["scan"] for e in events if e["kind"] == "alarm-raised"]
                self.assertEqual(len(fired), 1, events)
                self.assertEqual(raised, fired)
                with open(self.path(name), encoding="utf-8", newline="") as file:
                    rows = list(csv.DictReader(file))
                self.assertEqual([int(r["scan"]) for r in rows][0], fired[0])
                self.assertGreater(float(rows[0]["Inlet"]), 5)
                self.assertGreater(float(rows[0]["Inlet"]) - 0.25, 5)  # the second above

    def test_refusals_name_the_fault_before_the_board_is_touched(self):
        out = self.path("hit.csv")
        cases = [
            (["--trigger", "ch0 >", "--post", "1s", "-o", out],
             "--trigger: column 5: a level is expected after '>' (see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--until", "ch0 < x", "-o", out],
             "--until: column 7: 'x' is not a level (a number in V) (see quillonscan-cli --help)"),
            (["--trigger", "Inlet > 1", "--post", "1s", "-o", out],
             "--trigger: column 1: no channel 'Inlet' (a name from the channel table, ch0-ch127 "
             "or 0-127) (see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--post", "1s"],
             "--trigger needs -o FILE: each trigger is recorded to a file of its own "
             "(see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "-o", out],
             "--trigger needs --post, --post-scans or --until to end each file "
             "(see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--post", "1s", "--append", "-o", out],
             "--trigger cannot --append: each trigger starts a new file "
             "(see quillonscan-cli --help)"),
            (["--pre", "1s", "-o", out], "--pre requires --trigger (see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--post", "1s", "--rotate", "1h", "-o", out],
             "--trigger writes a file of its own for each trigger; with --rotate, name them "
             "with --trigger-output FILE (see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--post", "1s", "-o", out, "--trigger-output", out],
             "--trigger-output must name other files than -o (see quillonscan-cli --help)"),
            (["--trigger", "ch0 > 1", "--post", "soon", "-o", out], "--help)"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = run(["scan"] + args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)  # nor the board's trace
                self.assertTrue(lines[0].endswith(said), lines[0])
                self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + e2e.ARGS[2:])
