#!/usr/bin/env python3
"""quillonscan-cli end to end, against the simulated board built beside it.

Usage: e2e.py [--emulator PROGRAM] <quillonscan-cli> <a device library lacking an operation>
              <TestClass>...
A Windows build runs under its emulator (Wine), which takes Linux paths as they are.
Rows are read back with Python's csv and json modules. Nothing here asserts a time.
"""
import csv
import io
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = sys.argv[1:]
EMULATOR = []
if ARGS[:1] == ["--emulator"]:
    EMULATOR, ARGS = ARGS[1:2], ARGS[2:]
WINDOWS = bool(EMULATOR)
CLI = os.path.abspath(ARGS[0])
PARTIAL_LIBRARY = os.path.abspath(ARGS[1])
TRACE_PREFIX = "ORVANE simulator: "
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
FIXED = "1.5,-9.998,-,nan,inf,-inf,1e300,0.0625"
DEVICE_LIBRARY = "ORVANE.dll" if WINDOWS else "libORVANE.so"
# The system's reason for a full disk, as Wine words it on Windows.
DISK_FULL = "Disk full." if WINDOWS else "No space left on device"


def environment(knobs=None, **extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("ORVANE_SIM_")}
    # Wine reads the arguments in the locale's character set, which for C is ASCII.
    env["LC_ALL"] = "C.UTF-8" if WINDOWS else "C"
    env.update(knobs or {})
    env.update(extra)
    return env


def command(args, program=CLI):
    return EMULATOR + [program] + args


def shown_path(path):
    """A path as the program shows it: under Wine, the Windows form of the Linux path."""
    if not WINDOWS:
        return path
    return subprocess.run(EMULATOR + ["winepath", "-w", path], capture_output=True, text=True,
                          check=True, timeout=60).stdout.strip()


def run(args, knobs=None, program=CLI, **kw):
    return subprocess.run(command(args, program), env=environment(knobs), capture_output=True,
                          encoding="utf-8", timeout=60, **kw)


def split_stderr(text):
    """The simulated board's trace and the program's own lines."""
    lines = text.splitlines()
    trace = [l[len(TRACE_PREFIX):] for l in lines if l.startswith(TRACE_PREFIX)]
    own = [l for l in lines if not l.startswith(TRACE_PREFIX)]
    return trace, own


def csv_rows(text, width):
    """Every record of a CSV text, each checked to have `width` fields."""
    assert text.endswith("\n"), "the last row lacks its line end"
    rows = list(csv.reader(io.StringIO(text, newline="")))
    for row in rows:
        assert len(row) == width, row
    return rows


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qscan-cli-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)


class TestRows(Folder):
    def test_csv_rows_read_as_the_window_with_a_dot(self):
        result = run(["scan", "-n", "2", "-c", "0-7,64"], {"ORVANE_SIM_READINGS": FIXED})
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = csv_rows(result.stdout, 11)
        self.assertEqual(rows[0], ["scan", "time"] + [f"ch{c}" for c in range(8)] + ["ch64"])
        self.assertEqual(len(rows), 3)
        for index, row in enumerate(rows[1:]):
            self.assertEqual(row[0], str(index))
            self.assertRegex(row[1], TIME)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[1].split(",", 2)[2], "1.5,-9.998,,NaN,+Inf,-Inf,1E300,0.062,1.5")

    def test_json_lines_with_null_and_strings_for_what_json_lacks(self):
        result = run(["scan", "-n", "2", "-c", "2,0-1,3-6", "-f", "jsonl"],
                     {"ORVANE_SIM_READINGS": FIXED})
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2)
        self.assertEqual(re.sub(r'"time":"[^"]*"', '"time":T', lines[0]),
                         '{"scan":0,"time":T,"ch2":null,"ch0":1.5,"ch1":-9.998,"ch3":"NaN",'
                         '"ch4":"+Inf","ch5":"-Inf","ch6":1E300}')
        for index, line in enumerate(lines):
            row = json.loads(line)
            self.assertEqual(list(row), ["scan", "time", "ch2", "ch0", "ch1", "ch3", "ch4", "ch5", "ch6"])
            self.assertEqual(row["scan"], index)
            self.assertRegex(row["time"], TIME)
            self.assertEqual([row["ch0"], row["ch1"], row["ch2"], row["ch6"]], [1.5, -9.998, None, 1e300])

    def test_raw_readings_read_back_exactly(self):
        readings = [0.1, 1e-7, -0.0004, 2.0 / 3.0, 1e16, 5e-324]
        result = run(["scan", "-c", "0-5", "--raw"],
                     {"ORVANE_SIM_READINGS": ",".join(repr(r) for r in readings)})
        self.assertEqual(result.returncode, 0, result.stderr)
        row = csv_rows(result.stdout, 8)[1]
        self.assertEqual(row[2:], ["0.1", "1e-07", "-4e-04", "0.6666666666666666", "1e+16", "5e-324"])
        self.assertEqual([float(f) for f in row[2:]], readings)
        without_raw = run(["scan", "-c", "0-5"], {"ORVANE_SIM_READINGS": ",".join(repr(r) for r in readings)})
        self.assertEqual(csv_rows(without_raw.stdout, 8)[1][2:], ["0.1", "0", "0", "0.667", "1E16", "0"])

    def test_a_comma_decimal_locale_still_writes_dots(self):
        locales = self.path("locales")
        os.mkdir(locales)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                              capture_output=True, text=True)
        self.assertIn(made.returncode, (0, 1), made.stderr)  # 1: made, with warnings
        german = {"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8"}
        # The locale is real: its decimal separator is a comma.
        shown = subprocess.run([sys.executable, "-c", "import locale; locale.setlocale(locale.LC_ALL, '');"
                                "print(locale.localeconv()['decimal_point'], end='')"],
                               env=environment(german), capture_output=True, text=True)
        self.assertEqual(shown.stdout, ",")
        for fmt in ("csv", "jsonl"):
            plain = run(["scan", "-c", "0-7", "-f", fmt], {"ORVANE_SIM_READINGS": FIXED})
            comma = run(["scan", "-c", "0-7", "-f", fmt], {"ORVANE_SIM_READINGS": FIXED, **german})
            self.assertEqual(comma.returncode, 0, comma.stderr)
            strip = lambda text: re.sub(r"\d{4}-\d\d-\d\dT[0-9:.]*Z", "T", text)
            self.assertEqual(strip(comma.stdout), strip(plain.stdout))
            self.assertIn("1.5", comma.stdout)


# Each fault of the bring-up: the knobs, the exit status, the status line.
BRING_UP_CASES = [
    ({}, 0, "OK: Found PID 8059 at index 0."),
    ({"ORVANE_SIM_BOARD": "none"}, 4, "Error: Failed to resolve diOnly."),
    ({"ORVANE_SIM_FAIL": "QueryDeviceInfo:5"}, 5, "Error: QueryDeviceInfo returned error 5."),
    ({"ORVANE_SIM_PID": "805E"}, 6, "Error: Device found(PID 805E) is not a QUILLON."),
    ({"ORVANE_SIM_FAIL": "ADC_InitFastITScanV:4294967295"}, 7,
     "Error: ADC_InitFastITScanV returned error 4294967295."),
]


class TestBringUp(Folder):
    def test_each_fault_has_its_status_and_text_and_the_board_is_released(self):
        for knobs, status, text in BRING_UP_CASES:
            with self.subTest(knobs=knobs):
                knobs = {**knobs, "ORVANE_SIM_TRACE": "1"}
                shown = run(["status"], knobs)
                self.assertEqual((shown.returncode, shown.stdout), (status, text + "\n"))
                trace, own = split_stderr(shown.stderr)
                self.assertEqual(own, [])
                self.assertRegex(trace[-1], r"^ADC_ResetFastITScanV\(")

                out = self.path("out.csv")
                scanned = run(["scan", "-o", out], knobs)
                self.assertEqual(scanned.returncode, status)
                trace, own = split_stderr(scanned.stderr)
                self.assertRegex(trace[-1], r"^ADC_ResetFastITScanV\(")
                if status == 0:
                    self.assertEqual(len(csv_rows(open(out).read(), 130)), 2)
                    os.remove(out)
                else:
                    self.assertEqual(own, [text])
                    self.assertFalse(os.path.exists(out), "an output file after a failed bring-up")

    def test_a_missing_or_incomplete_library_is_reported_as_the_window_does(self):
        alone = self.path("alone")
        partial = self.path("partial")
        for folder in (alone, partial):
            os.mkdir(folder)
            shutil.copy(CLI, folder)
        shutil.copy(PARTIAL_LIBRARY, os.path.join(partial, DEVICE_LIBRARY))
        cases = [
            (alone, "Error: Cannot load the device library: "
             + shown_path(os.path.join(alone, DEVICE_LIBRARY)) + " could not be loaded ("),
            (partial, "Error: Cannot load the device library: "
             + shown_path(os.path.join(partial, DEVICE_LIBRARY)) + " does not export "),
        ]
        for folder, start in cases:
            program = os.path.join(folder, os.path.basename(CLI))
            shown = run(["status"], program=program)
            self.assertEqual(shown.returncode, 3)
            self.assertTrue(shown.stdout.startswith(start), shown.stdout)
            scanned = run(["scan", "-o", self.path("out.csv")], program=program)
            self.assertEqual(scanned.returncode, 3)
            self.assertEqual(scanned.stderr, shown.stdout)
            self.assertFalse(os.path.exists(self.path("out.csv")))


def wait_for(predicate, what):
    """Polls until predicate() holds; the test's timeout bounds it."""
    for _ in range(6000):
        if predicate():
            return
        time.sleep(0.01)
    raise AssertionError("gave up waiting for " + what)


class TestRuns(Folder):
    def test_scans_longer_than_the_interval_are_late_starts(self):
        out = self.path("slow.csv")
        result = run(["scan", "-n", "4", "-i", "10ms", "-c", "0", "-o", out], {"ORVANE_SIM_SCAN_MS": "30"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr, r"^quillonscan-cli: 4 rows written, 0 failed scans, 3 late starts, \d+\.\d{3} s\n$")
        self.assertEqual(len(csv_rows(open(out).read(), 3)), 5)

    def test_a_stop_signal_finishes_the_scan_writes_its_row_and_releases_the_board(self):
        stops = ((signal.SIGINT, 130, "interrupted"), (signal.SIGTERM, 143, "terminated"))
        # Wine turns SIGINT into the console's Ctrl+C; SIGTERM ends a Wine process outright.
        for sig, status, word in stops[:1] if WINDOWS else stops:
            with self.subTest(signal=sig):
                out = self.path(f"endless-{status}.csv")
                errors = open(self.path(f"stderr-{status}"), "w+")
                process = subprocess.Popen(command(["scan", "-n", "0", "-i", "10ms", "-o", out]),
                                           env=environment({"ORVANE_SIM_TRACE": "1"}), stderr=errors)
                wait_for(lambda: os.path.exists(out) and open(out).read().count("\n") >= 4, "rows")
                process.send_signal(sig)
                self.assertEqual(process.wait(timeout=60), status)
                errors.seek(0)
                trace, own = split_stderr(errors.read())
                rows = csv_rows(open(out).read(), 130)[1:]
                self.assertEqual([r[0] for r in rows], [str(i) for i in range(len(rows))])
                self.assertEqual(trace[-1], "ADC_ResetFastITScanV(0) -> 0")
                self.assertEqual(len(own), 1)
                self.assertRegex(own[0], rf"^quillonscan-cli: {word}: {len(rows)} rows written, 0 failed scans, \d+ late starts")

    def test_a_second_signal_does_not_skip_the_reset(self):
        sig, status = (signal.SIGINT, 130) if WINDOWS else (signal.SIGTERM, 143)
        out = self.path("slow.csv")
        errors = open(self.path("stderr"), "w+")
        process = subprocess.Popen(command(["scan", "-n", "0", "-o", out]),
                                   env=environment({"ORVANE_SIM_TRACE": "1", "ORVANE_SIM_SCAN_MS": "300"}),
                                   stderr=errors)
        wait_for(lambda: "ADC_InitFastITScanV(0) -> 0" in open(errors.name).read(), "the bring-up")
        time.sleep(0.1)  # into the first scan; the checks below hold wherever the signals land
        process.send_signal(sig)
        process.send_signal(sig)
        self.assertEqual(process.wait(timeout=60), status)
        errors.seek(0)
        trace, _ = split_stderr(errors.read())
        self.assertEqual(trace[-1], "ADC_ResetFastITScanV(0) -> 0")
        csv_rows(open(out).read(), 130)

    def test_three_failed_scans_in_a_row_end_the_run_unless_told_to_keep_going(self):
        knobs = {"ORVANE_SIM_FAIL": "ADC_GetFastITScanV:1"}
        failure = "Error: ADC_GetFastITScanV returned error 1."
        cases = [
            (["-n", "0"], 8, 3, "stopped after failed scans in a row: "),
            (["-n", "5", "--keep-going"], 0, 5, ""),
        ]
        for args, status, failed, reason in cases:
            with self.subTest(args=args):
                out = self.path(f"failing-{status}.csv")
                result = run(["scan", "-c", "0", "-o", out] + args, knobs)
                self.assertEqual(result.returncode, status)
                lines = result.stderr.splitlines()
                self.assertEqual(lines[:-1], [f"quillonscan-cli: scan {i}: {failure}" for i in range(failed)])
                self.assertRegex(lines[-1], rf"^quillonscan-cli: {reason}0 rows written, {failed} failed scans")
                self.assertEqual(open(out).read(), "scan,time,ch0\n")


class TestOutput(Folder):
    def test_a_full_device_is_an_error_that_names_it_and_releases_the_board(self):
        device = r"\\?\unix\dev\full" if WINDOWS else "/dev/full"  # Wine's path for a Linux file
        result = run(["scan", "-n", "3", "-o", device, "--force"], {"ORVANE_SIM_TRACE": "1"})
        self.assertEqual(result.returncode, 10)
        trace, own = split_stderr(result.stderr)
        self.assertEqual(own[0], f"quillonscan-cli: {device}: cannot write: " + DISK_FULL)
        self.assertEqual(trace[-1], "ADC_ResetFastITScanV(0) -> 0")

    def test_a_device_or_a_pipe_needs_no_force(self):
        # Nothing there to overwrite: the rows go to it, and no sidecar or event log beside it.
        cases = [("NUL" if WINDOWS else "/dev/null", None)]
        if not WINDOWS:  # a FIFO under Wine is a Linux file it opens as a plain one
            fifo = self.path("rows.fifo")
            os.mkfifo(fifo)
            cases.append((fifo, os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)))
        for out, reader in cases:
            with self.subTest(out=out):
                result = run(["scan", "-n", "3", "-c", "0", "-o", out])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stderr, r"3 rows written, 0 failed scans")
                if reader is not None:
                    rows = os.read(reader, 65536).decode().splitlines()
                    os.close(reader)
                    self.assertEqual(rows[0], "scan,time,ch0")
                    self.assertEqual([row.split(",")[0] for row in rows[1:]], ["0", "1", "2"])
                    self.assertFalse(os.path.exists(out + ".meta.json"))
        # A file that exists is still refused.
        kept = self.path("kept.csv")
        with open(kept, "w") as f:
            f.write("scan,time,ch0\n")
        result = run(["scan", "-n", "1", "-c", "0", "-o", kept])
        self.assertEqual(result.returncode, 9)
        self.assertIn("exists already (--force replaces it", result.stderr)

    def test_a_file_size_limit_leaves_only_whole_rows(self):
        out = self.path("limited.csv")
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, resource.RLIM_INFINITY))
            if WINDOWS:  # the program cannot ignore a Linux signal; Wine would die of it
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        result = subprocess.run(command(["scan", "-n", "0", "-o", out]), env=environment(),
                                capture_output=True, text=True, timeout=60, preexec_fn=limit)
        self.assertEqual(result.returncode, 10)
        # Wine has no error of its own for the limit and gives a general one.
        reason = "General failure." if WINDOWS else "File too large"
        self.assertIn(f"quillonscan-cli: {out}: cannot write: {reason}", result.stderr)
        rows = csv_rows(open(out).read(), 130)
        self.assertGreater(len(rows), 2)

    def test_existing_files_and_appending(self):
        out = self.path("log.csv")
        self.assertEqual(run(["scan", "-n", "2", "-c", "0-3", "-o", out]).returncode, 0)
        before = open(out).read()
        cases = [
            (["-c", "0-3"], 9, "exists already (--force replaces it, --append adds to it)"),
            (["-c", "0-4", "--append"], 9, "begins with another header"),
            (["-c", "0-3", "-f", "jsonl", "--append"], 9, "begins with another header"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run(["scan", "-o", out] + args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, status)
                lines = result.stderr.splitlines()  # no trace: the board was not touched
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith(f"quillonscan-cli: {out} {message}"), lines[0])
                self.assertEqual(open(out).read(), before)

        self.assertEqual(run(["scan", "-n", "3", "-c", "0-3", "-o", out, "--append"]).returncode, 0)
        rows = csv_rows(open(out).read(), 6)
        self.assertEqual([r[0] for r in rows], ["scan", "0", "1", "0", "1", "2"])
        self.assertEqual(run(["scan", "-n", "1", "-c", "5", "-o", out, "--force"]).returncode, 0)
        self.assertEqual(len(csv_rows(open(out).read(), 3)), 2)

    def test_a_name_beyond_ascii_arrives_as_given(self):
        # Outside every ANSI code page, and beyond 16 bits: Windows must take the UTF-16 forms.
        folder = self.path("Messwerte-\u03a9-\u6570\u636e")
        os.mkdir(folder)
        name = "lauf-\u00e4-\U0001f4c8.csv"
        out = os.path.join(folder, name)
        result = run(["scan", "-n", "2", "-c", "0", "-o", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        # The recording, its sidecar and its event log, all under the name given.
        self.assertEqual(sorted(os.listdir(folder)),
                         [name, name + ".events.jsonl", name + ".meta.json"])
        self.assertEqual(len(csv_rows(open(out, encoding="utf-8").read(), 3)), 3)
        refused = run(["scan", "-c", "0", "-o", out])
        self.assertEqual(refused.returncode, 9)
        self.assertIn(f"quillonscan-cli: {out} exists already", refused.stderr)

    def test_a_reader_that_stops_early_ends_the_run_quietly(self):
        for fmt in ("csv", "jsonl"):
            with self.subTest(format=fmt):
                errors = open(self.path(f"stderr-{fmt}"), "w+")
                process = subprocess.Popen(command(["scan", "-n", "0", "-f", fmt]), stdout=subprocess.PIPE,
                                           stderr=errors, env=environment({"ORVANE_SIM_TRACE": "1"}))
                head = subprocess.run(["head", "-n", "1"], stdin=process.stdout, capture_output=True,
                                      text=True, timeout=60)
                process.stdout.close()
                self.assertEqual(process.wait(timeout=60), 0)
                self.assertEqual(len(head.stdout.splitlines()), 1)
                errors.seek(0)
                trace, own = split_stderr(errors.read())
                self.assertEqual(own, [])
                self.assertEqual(trace[-1], "ADC_ResetFastITScanV(0) -> 0")


class TestArguments(Folder):
    def test_a_bad_argument_gets_one_line_and_status_2_and_the_board_is_not_touched(self):
        out = self.path("never.csv")
        cases = [
            ([], "A subcommand is required"),
            (["frob"], "frob"),
            (["scan", "--bogus"], "--bogus"),
            (["scan", "-n", "x"], "--count"),
            (["scan", "-n", "-1"], "--count"),
            (["scan", "-d", "90"], "--duration"),
            (["scan", "-d", "0s"], "--duration"),
            (["scan", "-i", "5 ms"], "--interval"),
            (["scan", "-c", "0-200"], "--channels"),
            (["scan", "-c", "7-3"], "--channels"),
            (["scan", "-c", "1,1"], "--channels"),
            (["scan", "-f", "xml"], "--format"),
            (["scan", "--append", "--force", "-o", out], "--append"),
            (["scan", "--force"], "--force"),
            (["status", "extra"], "extra"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                result = run(args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(named, lines[0])
                self.assertTrue(lines[0].startswith("quillonscan-cli: ") and lines[0].endswith("--help)"), lines[0])
                self.assertFalse(os.path.exists(out))

    def test_help_and_version(self):
        shown = run(["--help"])
        self.assertEqual(shown.returncode, 0)
        for word in ("status", "scan"):
            self.assertIn(word, shown.stdout)
        scan_help = run(["scan", "--help"])
        for option in ("--count", "--duration", "--interval", "--channels", "--format", "--output",
                       "--append", "--force", "--raw", "--keep-going"):
            self.assertIn(option, scan_help.stdout)
        version = run(["--version"])
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^quillonscan-cli \d+\.\d+\.\d+\n$")


class TestConfig(Folder):
    """scan --config: the options a service runs with, from a file; the command line wins."""

    def config(self, name, text):
        path = self.path(name)
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(text)
        return path

    def test_a_file_gives_count_interval_output_and_table(self):
        out = self.path("lab1.csv")
        table = self.config("table.csv", "channel,name,unit,scale\n0,Inlet,kPa,25\n")
        conf = self.config("lab1.conf", "# a lab's run\n"
                           f"count = 3\ninterval = \"10ms\"\noutput = \"{out}\"\n"
                           f"table = \"{table}\"\nchannels = \"Inlet,1\"\nappend = true\n")
        result = run(["scan", "--config", conf], {"ORVANE_SIM_READINGS": "2,-1"})
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = csv_rows(open(out, encoding="utf-8").read(), 4)
        self.assertEqual(rows[0], ["scan", "time", "Inlet", "ch1"])
        self.assertEqual([(r[0], float(r[2]), float(r[3])) for r in rows[1:]],
                         [(str(i), 50.0, -1.0) for i in range(3)])
        self.assertEqual(json.load(open(out + ".meta.json"))["interval_s"], 0.01)
        # A restarted service continues its file: the same configuration again appends.
        self.assertEqual(run(["scan", "--config", conf, "-n", "1"]).returncode, 0)
        self.assertEqual([r[0] for r in csv_rows(open(out, encoding="utf-8").read(), 4)[1:]],
                         ["0", "1", "2", "0"])
        # The same keys under the scan's own section.
        other = self.path("section.csv")
        section = self.config("section.conf", f"[scan]\ncount = 2\noutput = \"{other}\"\nchannels = \"5\"\n")
        self.assertEqual(run(["scan", "--config", section]).returncode, 0)
        self.assertEqual(len(csv_rows(open(other).read(), 3)), 3)

    def test_the_command_line_overrides_the_file(self):
        out = self.path("file.csv")
        mine = self.path("mine.jsonl")
        conf = self.config("run.conf", f"count = 5\nformat = \"csv\"\noutput = \"{out}\"\nchannels = \"0-3\"\n")
        result = run(["scan", "--config", conf, "-n", "2", "-f", "jsonl", "-o", mine])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(out))
        objects = [json.loads(line) for line in open(mine).read().splitlines()]
        self.assertEqual([list(o.keys()) for o in objects], [["scan", "time", "ch0", "ch1", "ch2", "ch3"]] * 2)
        # The file's rules still meet the command line's: --append there and --force here clash.
        clash = self.config("clash.conf", f"append = true\noutput = \"{out}\"\n")
        result = run(["scan", "--config", clash, "--force"])
        self.assertEqual(result.returncode, 2)
        self.assertIn("--append excludes --force", result.stderr)

    def test_a_missing_file_or_an_unknown_key_is_refused_before_the_board_is_touched(self):
        out = self.path("never.csv")
        cases = [
            ("missing", None, "cannot be read"),
            ("typo", f"count = 2\ncuont = 3\noutput = \"{out}\"\n", "cuont is not an option of scan"),
            ("section", f"output = \"{out}\"\n[record]\ncount = 2\n", "[record] is not read"),
            ("nested", f"output = \"{out}\"\nconfig = \"other.conf\"\n", "config is not an option of scan"),
            ("bad value", f"output = \"{out}\"\ninterval = \"5 ms\"\n", "--interval"),
        ]
        for name, text, message in cases:
            with self.subTest(case=name):
                conf = self.path("absent.conf") if text is None else self.config(name + ".conf", text)
                result = run(["scan", "--config", conf], {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2)
                lines = result.stderr.splitlines()  # no trace: the board was not touched
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(message, lines[0])
                if name != "bad value":
                    self.assertIn(f"--config {conf}: ", lines[0])
                self.assertFalse(os.path.exists(out))


class TableFolder(Folder):
    TABLE = ("channel,name,unit,scale,offset,low,high,shown\n"
             "0,Inlet,kPa,25,0,,200,1\n"
             "1,Wärme °C,°C,100,-5,,,1\n"
             "7,\"Flow \"\"main\"\"\",l/min,-2,10,,,0\n")

    def table(self):
        path = self.path("table.csv")
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(self.TABLE)
        return path


class TestTable(TableFolder):
    def test_a_recording_with_a_table_reads_back_in_units_with_its_sidecar(self):
        readings = "1.5,-9.998,2,3,4,5,6,0.25"
        for fmt in ("csv", "jsonl"):
            with self.subTest(format=fmt):
                out = self.path(f"units.{fmt}")
                # A name with quotes is taken by its number.
                result = run(["scan", "-n", "2", "-f", fmt, "--table", self.table(), "-c",
                              "Inlet,Wärme °C,7,2", "-o", out], {"ORVANE_SIM_READINGS": readings})
                self.assertEqual(result.returncode, 0, result.stderr)
                names = ["Inlet", "Wärme °C", 'Flow "main"', "ch2"]
                expected = [25 * 1.5, 100 * -9.998 - 5, -2 * 0.25 + 10, 2.0]
                text = open(out, encoding="utf-8").read()
                if fmt == "csv":
                    rows = csv_rows(text, 6)
                    self.assertEqual(rows[0], ["scan", "time"] + names)
                    values = [[float(v) for v in row[2:]] for row in rows[1:]]
                else:
                    objects = [json.loads(line) for line in text.splitlines()]
                    self.assertEqual(list(objects[0].keys()), ["scan", "time"] + names)
                    values = [[o[n] for n in names] for o in objects]
                self.assertEqual(len(values), 2)
                for row in values:
                    for got, want in zip(row, expected):
                        self.assertAlmostEqual(got, want, delta=0.0015)  # thousandths of the unit
                meta = json.load(open(out + ".meta.json", encoding="utf-8"))
                self.assertEqual(meta["format"], fmt)
                self.assertEqual(meta["board"], {"product_id": "0x8059", "index": 0})
                self.assertTrue(meta["library"].endswith(DEVICE_LIBRARY))
                self.assertTrue(meta["program"].startswith("quillonscan-cli "))
                self.assertRegex(meta["started"], TIME)
                self.assertIsNone(meta["interval_s"])
                columns = meta["columns"]
                self.assertEqual([c["name"] for c in columns], names)
                self.assertEqual([c["channel"] for c in columns], [0, 1, 7, 2])
                self.assertEqual(columns[0], {"name": "Inlet", "channel": 0, "unit": "kPa", "scale": 25,
                                              "offset": 0, "low": None, "high": 200})
                self.assertEqual(columns[3]["unit"], "V")
                self.assertEqual(len(meta["input_ranges_v"]["Inlet"]), 2)

    def test_pandas_reads_the_file_with_no_options(self):
        probe = subprocess.run(["/usr/bin/python3", "-c", "import pandas"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("Debian's python3-pandas is not installed")
        out = self.path("p.csv")
        result = run(["scan", "-n", "3", "--table", self.table(), "-c", "Inlet,1", "-o", out],
                     {"ORVANE_SIM_READINGS": "2,0.5"})
        self.assertEqual(result.returncode, 0, result.stderr)
        check = ("import pandas, sys\n"
                 "f = pandas.read_csv(sys.argv[1])\n"
                 "assert list(f.columns) == ['scan', 'time', 'Inlet', 'Wärme °C'], list(f.columns)\n"
                 "assert len(f) == 3 and (f['Inlet'] == 50).all() and (f['Wärme °C'] == 45).all(), f\n")
        checked = subprocess.run(["/usr/bin/python3", "-c", check, out], capture_output=True, text=True,
                                 env=dict(os.environ, PYTHONIOENCODING="utf-8", LC_ALL="C.UTF-8"))
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_volts_names_and_refusals(self):
        out = self.path("v.csv")
        result = run(["scan", "-n", "1", "--table", self.table(), "--volts", "-c", "Inlet", "-o", out],
                     {"ORVANE_SIM_READINGS": "1.5"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(csv_rows(open(out).read(), 3)[1][2], "1.5")
        self.assertEqual(json.load(open(out + ".meta.json"))["columns"][0]["unit"], "V")
        # The same columns in volts again: the table would now scale them.
        appended = run(["scan", "-n", "1", "--table", self.table(), "-c", "Inlet", "--append", "-o", out])
        self.assertEqual(appended.returncode, 9)
        self.assertIn("another channel table", appended.stderr)
        self.assertEqual(run(["scan", "-n", "1", "--table", self.table(), "--volts", "-c", "Inlet",
                              "--append", "-o", out]).returncode, 0)
        self.assertEqual(len(csv_rows(open(out).read(), 3)), 3)
        # A file from before sidecars holds volts: only volts are added to it.
        os.remove(out + ".meta.json")
        old = run(["scan", "-n", "1", "--table", self.table(), "-c", "Inlet", "--append", "-o", out])
        self.assertEqual(old.returncode, 9)
        self.assertIn("holds volts", old.stderr)
        self.assertEqual(run(["scan", "-n", "1", "-c", "Inlet", "--table", self.table(), "--volts",
                              "--append", "-o", out]).returncode, 0)
        self.assertFalse(os.path.exists(out + ".meta.json"))  # its description is not invented later

        bad = self.path("bad.csv")
        with open(bad, "w") as file:
            file.write("channel,scale\n3,0\n")
        cases = [
            (["--table", bad], "bad.csv:2:3: "),
            (["--table", self.table(), "-c", "Outlet"], "--channels: \"Outlet\" is neither"),
            (["-c", "Inlet"], "--channels: \"Inlet\" is neither"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                result = run(["scan", "-o", self.path("never.csv")] + args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(said, result.stderr)
                self.assertNotIn(TRACE_PREFIX, result.stderr)  # the board untouched
                self.assertFalse(os.path.exists(self.path("never.csv")))


class TestAlarms(Folder):
    def test_alarms_print_each_raise_and_clear_of_a_ramp_crossing_a_limit(self):
        table = self.path("alarms.csv")
        with open(table, "w", encoding="utf-8", newline="") as file:
            file.write("channel,name,unit,scale,low,high,deadband\n"
                       "0,Inlet,kPa,10,,50,15\n"
                       "1,Outlet,kPa,10,-80,,\n")
        args = ["scan", "-n", "45", "-c", "0,1", "--raw", "--table", table]
        knobs = {"ORVANE_SIM_RAMP": "1"}
        result = run(args + ["--alarms"], knobs)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = csv_rows(result.stdout, 4)[1:]
        self.assertEqual(len(rows), 45)
        # What the rows say each alarm should do, worked out here from the recorded values.
        expected = []
        inlet = outlet = False
        for row in rows:
            value, other = float(row[2]), float(row[3])
            if not inlet and value > 50:
                inlet = True
                expected.append(f"raised: Inlet above 50 kPa: {value:g}")
            elif inlet and value <= 50 - 15:
                inlet = False
                expected.append(f"cleared: Inlet above 50 kPa cleared: {value:g}")
            if not outlet and other < -80:
                outlet = True
                expected.append(f"raised: Outlet below -80 kPa: {other:g}")
            elif outlet and other >= -80:
                outlet = False
                expected.append(f"cleared: Outlet below -80 kPa cleared: {other:g}")
        self.assertGreaterEqual(sum(e.startswith("raised: Inlet") for e in expected), 2)
        self.assertGreaterEqual(sum(e.startswith("cleared: Inlet") for e in expected), 2)
        self.assertGreaterEqual(sum(e.startswith("cleared: Outlet") for e in expected), 1)
        _, own = split_stderr(result.stderr)
        alarm_lines = [l for l in own if l.startswith("quillonscan-cli: alarm ")]
        self.assertEqual(alarm_lines, ["quillonscan-cli: alarm " + e for e in expected])

        # Standard error is no terminal here: without --alarms, no alarm lines.
        quiet = run(args, knobs)
        self.assertEqual(quiet.returncode, 0, quiet.stderr)
        self.assertNotIn("alarm", quiet.stderr)
        self.assertEqual(quiet.stdout.count("\n"), 46)


class TestSummary(TableFolder):
    def figures(self, values):
        mean = sum(values) / len(values)
        sample = (sum((v - mean) ** 2 for v in values) / (len(values) - 1)) ** 0.5
        return {"count": len(values), "min": min(values), "max": max(values), "mean": mean,
                "stddev_sample": sample}

    def check(self, summary, rows, names):
        """Each channel's figures against Python's from the rows (values in thousandths)."""
        self.assertEqual([r["name"] for r in summary], names)
        for column, entry in enumerate(summary):
            want = self.figures([float(row[2 + column]) for row in rows])
            for key, value in want.items():
                self.assertAlmostEqual(float(entry[key]), value, delta=0.002 * max(1, abs(value)),
                                       msg=f"{entry['name']} {key}")

    def test_the_summary_equals_the_figures_of_the_recorded_rows(self):
        for ext in ("json", "csv"):
            with self.subTest(summary=ext):
                out, summary = self.path(f"run-{ext}.csv"), self.path(f"figures.{ext}")
                result = run(["scan", "-n", "50", "--table", self.table(), "-c", "Inlet,Wärme °C,5",
                              "-o", out, "--summary", summary])
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = csv_rows(open(out, encoding="utf-8").read(), 5)[1:]
                if ext == "json":
                    entries = json.load(open(summary, encoding="utf-8"))
                else:
                    entries = list(csv.DictReader(open(summary, encoding="utf-8", newline="")))
                self.check(entries, rows, ["Inlet", "Wärme °C", "ch5"])
                self.assertEqual([e["unit"] for e in entries], ["kPa", "°C", "V"])

    def test_a_stopped_run_still_writes_its_summary_and_a_bad_name_is_refused(self):
        out, summary = self.path("endless.csv"), self.path("stopped.json")
        process = subprocess.Popen(command(["scan", "-n", "0", "-i", "10ms", "-c", "0", "-o", out,
                                            "--summary", summary]), env=environment(),
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(out) and open(out).read().count("\n") >= 4, "rows")
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=60), 130)
        self.check(json.load(open(summary)), csv_rows(open(out).read(), 3)[1:], ["ch0"])

        refused = run(["scan", "-o", self.path("never.csv"), "--summary", self.path("f.txt")])
        self.assertEqual(refused.returncode, 2)
        self.assertIn("--summary", refused.stderr)
        self.assertFalse(os.path.exists(self.path("never.csv")))


ROTATED = re.compile(r"^run-\d{8}T\d{6}\.\d{3}Z\.csv$")


class TestRotate(Folder):
    def files(self):
        names = sorted(n for n in os.listdir(self.folder)
                       if not n.endswith(".meta.json") and not n.endswith(".events.jsonl"))
        for name in names:
            self.assertRegex(name, ROTATED)
            self.assertTrue(os.path.exists(self.path(name + ".meta.json")), name)
            self.assertTrue(os.path.exists(self.path(name + ".events.jsonl")), name)
        return names

    def check_events(self, names):
        """Each file's log begins with its start; the run's start and stop are in the first and
        the last file's."""
        for number, name in enumerate(names):
            with open(self.path(name + ".events.jsonl"), encoding="utf-8") as file:
                events = [json.loads(line) for line in file]
            kinds = [e["kind"] for e in events]
            self.assertEqual(json.load(open(self.path(name + ".meta.json")))["events"],
                             name + ".events.jsonl")
            self.assertEqual(events[0]["kind"], "recording-new-file", events)
            self.assertEqual(events[0]["text"], "recording to " + self.path(name))
            self.assertEqual("run-started" in kinds, number == 0 and len(names) > 0, kinds)
            self.assertEqual(kinds[-1] == "run-stopped", number == len(names) - 1, kinds)

    def scans(self, names):
        """Each file's rows (scan, ch0), checked to follow the file before it."""
        scans = []
        for name in names:
            rows = csv_rows(open(self.path(name)).read(), 3)
            self.assertEqual(rows[0], ["scan", "time", "ch0"])
            self.assertGreater(len(rows), 1, name)
            meta = json.load(open(self.path(name + ".meta.json")))
            # The sidecar's start is the name's, and no row is older than it.
            stamp = name[4:24]
            self.assertEqual(meta["started"], f"{stamp[:4]}-{stamp[4:6]}-{stamp[6:11]}:"
                             f"{stamp[11:13]}:{stamp[13:]}")
            self.assertGreaterEqual(rows[1][1], meta["started"])
            scans += [(int(r[0]), float(r[2])) for r in rows[1:]]
        return scans

    def check_ramp(self, scans):
        # Each row is the scan after the one before it: the sawtooth moves by one step.
        for (a, va), (b, vb) in zip(scans, scans[1:]):
            self.assertEqual(b, a + 1)
            self.assertAlmostEqual((vb - va) % 20, 0.25, places=6)

    def test_by_size_every_scan_once_across_the_files(self):
        out = self.path("run.csv")
        result = run(["scan", "-n", "3000", "-c", "0", "-o", out, "--rotate", "10KB"],
                     {"ORVANE_SIM_RAMP": "0.25"})
        self.assertEqual(result.returncode, 0, result.stderr)
        names = self.files()
        self.assertGreater(len(names), 5)
        scans = self.scans(names)
        self.assertEqual([s for s, _ in scans], list(range(3000)))
        self.check_ramp(scans)
        self.check_events(names)
        for name in names[:-1]:  # full, within one row
            self.assertGreaterEqual(os.path.getsize(self.path(name)), 10000)
            self.assertLess(os.path.getsize(self.path(name)), 10100)
        self.assertFalse(os.path.exists(out))

    def test_max_files_keeps_the_newest(self):
        result = run(["scan", "-n", "3000", "-c", "0", "-o", self.path("run.csv"),
                      "--rotate", "1h,10KB", "--max-files", "3"], {"ORVANE_SIM_RAMP": "0.25"})
        self.assertEqual(result.returncode, 0, result.stderr)
        names = self.files()
        self.assertEqual(len(names), 3)
        scans = self.scans(names)
        self.assertEqual(scans[-1][0], 2999)
        self.check_ramp(scans)

    def test_refusals_leave_the_board_untouched(self):
        out = self.path("run.csv")
        cases = [
            (["--rotate", "1h"], "--rotate needs a file"),
            (["-o", "-", "--rotate", "1h"], "--rotate needs a file"),
            (["-o", out, "--append", "--rotate", "1h"], "cannot --append"),
            (["-o", out, "--rotate", "1hour"], "--rotate: \"1hour\" is not a size"),
            (["-o", out, "--rotate", "1h,2h"], "is not a size"),
            (["-o", out, "--max-files", "3"], "--max-files requires --rotate"),
            (["-o", out, "--rotate", "1h", "--max-files", "0"], "--max-files"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(["scan"] + args, {"ORVANE_SIM_TRACE": "1"})
                self.assertEqual(result.returncode, 2)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(message, lines[0])
        self.assertEqual(os.listdir(self.folder), [])


class TestEvents(Folder):
    """The event log beside a recorded file: named in the sidecar, one JSON object a line."""

    def events(self, out):
        with open(out + ".events.jsonl", encoding="utf-8") as file:
            text = file.read()
        self.assertTrue(text.endswith("\n"), text)
        events = [json.loads(line) for line in text.splitlines()]
        for event in events:
            self.assertRegex(event["time"], TIME)
        times = [event["time"] for event in events]
        self.assertEqual(times, sorted(times))
        return [(e["kind"], e["scan"], e["text"]) for e in events]

    def test_a_recording_has_its_run_and_recording_events_named_in_its_sidecar(self):
        for fmt in ("csv", "jsonl"):
            with self.subTest(format=fmt):
                out = self.path("run." + fmt)
                result = run(["scan", "-n", "3", "-i", "10ms", "-c", "0", "-f", fmt, "-o", out])
                self.assertEqual(result.returncode, 0, result.stderr)
                meta = json.load(open(out + ".meta.json", encoding="utf-8"))
                self.assertEqual(meta["events"], "run." + fmt + ".events.jsonl")
                self.assertEqual(self.events(out), [
                    ("run-started", 0, "every 10 ms"),
                    ("recording-started", 0, out),
                    ("recording-stopped", 2, f"3 rows written to {out}"),
                    ("run-stopped", 2, "done"),
                ])

    def test_failed_scans_in_a_row_are_one_streak_whether_or_not_they_end_the_run(self):
        knobs = {"ORVANE_SIM_FAIL": "ADC_GetFastITScanV:1"}
        streak = ("scans-failing", 2,
                  "3 failed scans in a row: Error: ADC_GetFastITScanV returned error 1.")
        cases = [(["-n", "0"], 8, 2, "scans failed"), (["-n", "6", "--keep-going"], 0, 5, "done")]
        for args, status, last, end in cases:
            with self.subTest(args=args):
                out = self.path(f"failing-{status}.csv")
                self.assertEqual(run(["scan", "-c", "0", "-o", out] + args, knobs).returncode, status)
                self.assertEqual(self.events(out), [
                    ("run-started", 0, "back to back"),
                    ("recording-started", 0, out),
                    streak,
                    ("recording-stopped", last, f"0 rows written to {out}"),
                    ("run-stopped", last, end),
                ])

    def test_an_append_adds_to_the_log_a_new_file_starts_it_again_and_stdout_has_none(self):
        out = self.path("r.csv")
        self.assertEqual(run(["scan", "-n", "2", "-c", "0", "-o", out]).returncode, 0)
        self.assertEqual(run(["scan", "-n", "1", "-c", "0", "-o", out, "--append"]).returncode, 0)
        kinds = [kind for kind, _, _ in self.events(out)]
        self.assertEqual(kinds, ["run-started", "recording-started", "recording-stopped",
                                 "run-stopped"] * 2)
        self.assertEqual(run(["scan", "-n", "1", "-c", "0", "-o", out, "--force"]).returncode, 0)
        self.assertEqual(len(self.events(out)), 4)
        before = sorted(os.listdir(self.folder))
        self.assertEqual(subprocess.run(command(["scan", "-n", "1", "-c", "0"]), env=environment(),
                                        capture_output=True, cwd=self.folder).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.folder)), before)

    def test_a_log_that_cannot_be_opened_refuses_the_recording_with_its_reason(self):
        out = self.path("r.csv")
        os.mkdir(out + ".events.jsonl")  # a folder where the log would go
        result = run(["scan", "-n", "1", "-c", "0", "-o", out])
        self.assertEqual(result.returncode, 9)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith(f"quillonscan-cli: {out}.events.jsonl: cannot open: "),
                        lines[0])


def needed_libraries(program):
    """The libraries the system's loader maps before the program's first instruction."""
    if WINDOWS:
        needed = subprocess.run(["objdump", "-p", program], capture_output=True, text=True, check=True).stdout
        return re.findall(r"DLL Name: (\S+)", needed)
    needed = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", needed)


class TestDependencies(unittest.TestCase):
    def test_no_gui_library_and_beside_the_device_library(self):
        libraries = needed_libraries(CLI)
        if WINDOWS:
            gui_names = r"Qt|user32|gdi32|opengl"
        else:
            gui_names = r"Qt|X11|xcb|GL|wayland|gtk|fontconfig|freetype"
        self.assertTrue(libraries)
        gui = [l for l in libraries if re.search(gui_names, l, re.I)]
        self.assertEqual(gui, [])
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(CLI), DEVICE_LIBRARY)))

    def test_the_broker_client_library_waits_for_the_first_client(self):
        # On Linux the programs load it, and the TLS libraries it needs, only when a client is
        # made; a Windows build links it statically.
        if WINDOWS:
            self.skipTest("linked statically into the Windows programs")
        programs = [CLI]
        if os.environ.get("QSCAN_WINDOW_PROGRAM"):
            programs.append(os.environ["QSCAN_WINDOW_PROGRAM"])
        for program in programs:
            with self.subTest(program=os.path.basename(program)):
                libraries = needed_libraries(program)
                self.assertIn("libc.so.6", libraries)
                self.assertEqual([l for l in libraries if re.match(r"lib(mosquitto|ssl|crypto)\.", l)], [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + ARGS[2:])
