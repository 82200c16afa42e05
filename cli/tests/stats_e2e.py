#!/usr/bin/env python3
"""quillonscan-cli stats end to end: recordings made by the program on the simulated board, their
figures as `stats` prints them against Python's own from the file and against the run's
--summary.

Usage: stats_e2e.py [--emulator PROGRAM] <quillonscan-cli> <a device library lacking an operation>
                    <TestClass>...
The helpers and the program's arguments are e2e.py's.
"""
import csv
import io
import json
import math
import os
import statistics
import sys
import unittest

import e2e
from e2e import run


def text_of(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def reading(value):
    """A reading as the file holds it: None when unwritten, else a float (NaN and infinities too)."""
    if value is None or value == "":
        return None
    return float(value)


def python_figures(values):
    """The --summary figures of one column's readings, by Python's own arithmetic."""
    finite = [v for v in values if v is not None and math.isfinite(v)]
    figures = {"count": len(finite),
               "unwritten": sum(v is None for v in values),
               "non_finite": sum(v is not None and not math.isfinite(v) for v in values)}
    if finite:
        figures.update(min=min(finite), max=max(finite), mean=math.fsum(finite) / len(finite),
                       stddev_population=statistics.pstdev(finite), last=finite[-1])
    if len(finite) > 1:
        figures["stddev_sample"] = statistics.stdev(finite)
    return figures


def file_columns(path):
    """Column names and each column's readings, from a CSV or JSON Lines recording."""
    text = text_of(path)
    if text.startswith("{"):
        objects = [json.loads(line) for line in text.splitlines()]
        names = [k for k in objects[0] if k not in ("scan", "time")]
        return names, [[reading(o[n]) for o in objects] for n in names]
    rows = list(csv.reader(io.StringIO(text, newline="")))
    names = rows[0][2:]
    return names, [[reading(r[2 + c]) for r in rows[1:]] for c in range(len(names))]


def figure(entry, key):
    """A figure of stats' or --summary's output, CSV or JSON: None when undefined."""
    value = entry[key]
    if value in ("", None):
        return None
    return float(value)


class TestStats(e2e.TableFolder):
    def stats(self, path, *options):
        result = run(["stats", path] + list(options))
        self.assertEqual(result.returncode, 0, result.stderr)
        if "--json" in options:
            return json.loads(result.stdout), result
        return list(csv.DictReader(io.StringIO(result.stdout, newline=""))), result

    def check_against_python(self, entries, path):
        names, columns = file_columns(path)
        self.assertEqual([e["name"] for e in entries], names)
        for entry, values in zip(entries, columns):
            want = python_figures(values)
            for key in ("count", "min", "max", "mean", "stddev_sample", "stddev_population", "last",
                        "unwritten", "non_finite"):
                got = figure(entry, key)
                if key not in want:
                    self.assertIsNone(got, f"{entry['name']} {key}")
                else:
                    self.assertAlmostEqual(got, want[key], delta=1e-9 * max(1, abs(want[key])),
                                           msg=f"{entry['name']} {key}")

    def test_a_raw_recording_gives_its_summary_exactly_and_pythons_figures_when_continued(self):
        for fmt in ("csv", "jsonl"):
            with self.subTest(format=fmt):
                out, summary = self.path(f"run.{fmt}"), self.path(f"summary-{fmt}.csv")
                made = run(["scan", "-n", "60", "-c", "0-4", "--raw", "-f", fmt, "-o", out,
                            "--summary", summary])
                self.assertEqual(made.returncode, 0, made.stderr)
                # The same readings in the same order: the very same figures, to the last bit.
                entries, shown = self.stats(out)
                self.assertEqual(shown.stdout, text_of(summary))
                self.assertEqual(shown.stderr, "")
                self.check_against_python(entries, out)

                # Continued with unwritten and non-finite readings: a second run in the file.
                more = run(["scan", "-n", "3", "-c", "0-4", "--raw", "-f", fmt, "-o", out,
                            "--append"], {"ORVANE_SIM_READINGS": "-,nan,inf,-inf,7.25"})
                self.assertEqual(more.returncode, 0, more.stderr)
                entries, shown = self.stats(out, "--json")
                self.assertEqual(shown.stderr, "")
                self.assertEqual([e["channel"] for e in entries], [0, 1, 2, 3, 4])
                self.assertEqual([e["count"] for e in entries], [60, 60, 60, 60, 63])
                self.assertEqual([e["unwritten"] for e in entries], [3, 0, 0, 0, 0])
                self.assertEqual([e["non_finite"] for e in entries], [0, 3, 3, 3, 0])
                self.assertEqual(entries[4]["last"], 7.25)
                self.check_against_python(entries, out)

    def test_a_recording_with_a_table_is_in_its_units_with_the_sidecars_names(self):
        out, summary = self.path("units.jsonl"), self.path("units.json")
        made = run(["scan", "-n", "40", "--table", self.table(), "-c", "Inlet,Wärme °C,5", "-f",
                    "jsonl", "-o", out, "--summary", summary])
        self.assertEqual(made.returncode, 0, made.stderr)
        entries, shown = self.stats(out, "--json")
        self.assertEqual(shown.stderr, "")
        self.check_against_python(entries, out)
        expected = json.loads(text_of(summary))
        self.assertEqual([(e["channel"], e["name"], e["unit"]) for e in entries],
                         [(0, "Inlet", "kPa"), (1, "Wärme °C", "°C"), (5, "ch5", "V")])
        self.assertEqual([(e["channel"], e["name"], e["unit"]) for e in entries],
                         [(e["channel"], e["name"], e["unit"]) for e in expected])
        # The file holds thousandths of the unit; the summary had every reading's full value.
        for got, want in zip(entries, expected):
            self.assertEqual(got["count"], want["count"])
            for key in ("min", "max", "mean", "last"):
                self.assertAlmostEqual(got[key], want[key], delta=0.0006, msg=f"{got['name']} {key}")

    def test_a_file_cut_short_gives_the_scans_before_and_names_the_line(self):
        out = self.path("cut.csv")
        made = run(["scan", "-n", "5", "-c", "0,1", "-o", out])
        self.assertEqual(made.returncode, 0, made.stderr)
        text = text_of(out)
        with open(out, "w", encoding="utf-8", newline="") as file:
            file.write(text[:-4])  # the last row without its end
        entries, shown = self.stats(out)
        self.assertEqual([int(e["count"]) for e in entries], [4, 4])
        lines = shown.stderr.splitlines()
        self.assertEqual(len(lines), 1, shown.stderr)
        self.assertTrue(lines[0].startswith("quillonscan-cli: "), lines[0])
        self.assertTrue(lines[0].endswith(
            "cut.csv:6: the last line has no line end (the recording was cut short); the 4 scans "
            "before this line were read"), lines[0])
        whole = text[:text.rindex("\n", 0, -1) + 1]
        self.check_against_python(entries, self.write("whole.csv", whole))

    def write(self, name, text):
        path = self.path(name)
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(text)
        return path

    def test_what_cannot_be_read_is_refused_with_status_2(self):
        missing = self.path("none.csv")
        cases = [
            (["stats", missing], "none.csv: no such file"),
            (["stats", self.write("head.csv", "scan,time,ch0\n")], "head.csv:1: a header and no scans"),
            (["stats", self.write("bad.csv", "scan,time,ch0\n0,2024-05-01T12:00:00.000Z,x\n")],
             "bad.csv:2: ch0: \"x\" is not a number"),
            (["stats"], "--help)"),
            (["stats", missing, "--bogus"], "--help)"),
            (["stats", missing, "--json", "extra"], "--help)"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = run(args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)  # nor the board's trace
                self.assertTrue(lines[0].startswith("quillonscan-cli: ") and lines[0].endswith(said),
                                lines[0])
        self.assertIn("stats", run(["--help"]).stdout)
        self.assertIn("--json", run(["stats", "--help"]).stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + e2e.ARGS[2:])
