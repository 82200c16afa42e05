#!/usr/bin/env python3
"""The recording service's unit and example configuration against the program they run.

Usage: service_check.py <quillonscan-cli> <unit template> <example configuration> unit|verify
  unit    the unit's exit statuses and command agree with the program; the example runs
  verify  systemd-analyze reads the unit with no complaint (status 77 where it is absent)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

CLI, UNIT, EXAMPLE = (os.path.abspath(a) for a in sys.argv[1:4])
MODE = sys.argv[4]
INSTALLED = "/usr/bin/quillonscan-cli"


def service_keys():
    """The [Service] section's keys, each with its values in order."""
    keys, section = {}, None
    for line in open(UNIT, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line
        elif section == "[Service]":
            name, _, value = line.partition("=")
            keys.setdefault(name, []).append(value)
    return keys


def environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith("ORVANE_SIM_")}
    env["LC_ALL"] = "C"
    return env


class TestUnit(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qscan-service-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.keys = service_keys()

    def statuses(self, key):
        return {int(s) for value in self.keys.get(key, []) for s in value.split()}

    def test_the_command_is_the_installed_scan_of_the_instance_file(self):
        self.assertEqual(self.keys["ExecStart"], [f"{INSTALLED} scan --config /etc/quillonscan/%i.conf"])
        self.assertEqual(self.keys["Restart"], ["on-failure"])
        self.assertEqual(self.keys["DynamicUser"], ["yes"])
        self.assertNotIn("User", self.keys)

    def test_a_stop_is_a_success_and_a_bad_file_is_not_tried_again(self):
        out = os.path.join(self.folder, "stopped.csv")
        process = subprocess.Popen([CLI, "scan", "-n", "0", "-i", "10ms", "-o", out], env=environment(),
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not (os.path.exists(out) and open(out).read().count("\n") >= 3):
            self.assertLess(time.monotonic(), deadline, "no rows")
            time.sleep(0.01)
        process.send_signal(signal.SIGTERM)
        self.assertIn(process.wait(timeout=60), self.statuses("SuccessExitStatus"))

        missing = subprocess.run([CLI, "scan", "--config", os.path.join(self.folder, "none.conf")],
                                 env=environment(), capture_output=True, timeout=60)
        self.assertIn(missing.returncode, self.statuses("RestartPreventExitStatus"))

    def test_the_example_runs_in_the_service_folder_and_a_restart_continues_its_file(self):
        for scans in ("2", "1"):
            result = subprocess.run([CLI, "scan", "--config", EXAMPLE, "-n", scans, "-i", "0ms"],
                                    cwd=self.folder, env=environment(), capture_output=True,
                                    encoding="utf-8", timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
        names = os.listdir(self.folder)
        outputs = [n for n in names if not n.endswith((".meta.json", ".events.jsonl"))]
        self.assertEqual(len(outputs), 1, names)
        # Its sidecar and event log beside it, the log continued by the restart.
        self.assertIn(outputs[0] + ".meta.json", names)
        events = open(os.path.join(self.folder, outputs[0] + ".events.jsonl")).read()
        self.assertEqual(events.count('"kind":"run-started"'), 2, events)
        rows = open(os.path.join(self.folder, outputs[0])).read().splitlines()
        self.assertEqual([r.split(",")[0] for r in rows], ["scan", "0", "1", "0"])


def verify():
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("systemd-analyze is not installed")
        return 77
    with tempfile.TemporaryDirectory(prefix="qscan-unit-") as folder:
        # The unit as installed, but with the program built here: verify wants it to exist.
        text = open(UNIT, encoding="utf-8").read()
        assert INSTALLED in text
        unit = os.path.join(folder, os.path.basename(UNIT))
        with open(unit, "w", encoding="utf-8") as file:
            file.write(text.replace(INSTALLED, CLI))
        instance = os.path.join(folder, os.path.basename(UNIT).replace("@.", "@lab1."))
        result = subprocess.run([analyze, "verify", "--man=no", instance], capture_output=True,
                                encoding="utf-8", timeout=120)
    # Unknown keys and bad values are only warnings: anything said is a fault.
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        print(f"systemd-analyze verify: status {result.returncode}\n{said}")
        return 1
    print("systemd-analyze verify: nothing to report")
    return 0


if __name__ == "__main__":
    if MODE == "verify":
        sys.exit(verify())
    unittest.main(argv=[sys.argv[0], "-v"])
