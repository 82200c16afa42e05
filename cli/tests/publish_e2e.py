#!/usr/bin/env python3
"""scan --publish end to end: the simulated board's scans published to Debian's mosquitto on the
loopback, heard by mosquitto_sub and compared scan index by scan index with the station's own
-o recording; a refused login and an unknown CA with their statuses; a station gone silently
marked offline by its last will; a broker down at the start.

Usage: publish_e2e.py [--emulator PROGRAM] <quillonscan-cli> <a device library lacking an operation> <TestClass>...
The helpers and the program's arguments are e2e.py's.
"""
import csv
import io
import json
import os
import shutil
import sys
import time
import unittest

import e2e
from broker import Broker, heard
from e2e import run

PREFIX = "plant/line1"
STATION = "st1"


def batches(path, station=STATION):
    """Every scan of the batches heard, by index; each index heard once."""
    scans = {}
    for topic, payload in heard(path):
        if topic != f"{PREFIX}/{station}/scans":
            continue
        batch = json.loads(payload)
        assert batch["station"] == station
        assert [s["index"] for s in batch["scans"]] == sorted(s["index"] for s in batch["scans"])
        for scan in batch["scans"]:
            assert scan["index"] not in scans, scan["index"]
            scans[scan["index"]] = scan
    return scans


def recording(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


class PublishFolder(e2e.Folder):
    def broker(self, **kw):
        broker = Broker(**kw)
        self.addCleanup(broker.close)
        return broker

    def scan(self, url, *extra, count=40):
        # --raw: the file's readings at full precision, to compare with the published doubles.
        return run(["scan", "-n", str(count), "-i", "5ms", "-c", "0-3", "--raw",
                    "-o", self.path("run.csv"), "--publish", url, "--station", STATION,
                    "--batch", "7", *extra])

    def assertSameAsRecording(self, scans):
        header, rows = recording(self.path("run.csv"))
        self.assertEqual(header[:2], ["scan", "time"])
        self.assertEqual(sorted(scans), [int(row[0]) for row in rows])
        for row in rows:
            scan = scans[int(row[0])]
            self.assertEqual(scan["time"], row[1])
            self.assertEqual([None if v == "" else float(v) for v in row[2:]],
                             [None if v is None else float(v) for v in scan["values"]])


class TestPublish(PublishFolder):
    def test_the_published_scans_are_the_recordings_scans(self):
        broker = self.broker()
        broker.start()
        sub, out = broker.subscribe(f"{PREFIX}/#")
        broker.wait_subscribed(out, f"{PREFIX}/probe")
        result = self.scan(f"mqtt://127.0.0.1:{broker.port}/{PREFIX}")
        self.assertEqual(result.returncode, 0, result.stderr)
        e2e.wait_for(lambda: len(batches(out)) == 40, "40 scans heard")
        time.sleep(0.3)
        sub.terminate()
        sub.wait()
        self.assertSameAsRecording(batches(out))
        topics = [t for t, _ in heard(out)]
        self.assertIn(f"{PREFIX}/{STATION}/events", topics)
        states = [p for t, p in heard(out) if t == f"{PREFIX}/{STATION}/state"]
        self.assertEqual(states, ["online", "offline"])
        # The meta is retained: one that subscribes later hears it, the sidecar's own text.
        late, late_out = broker.subscribe(f"{PREFIX}/{STATION}/meta", count=1, seconds=10)
        late.wait(timeout=30)
        with open(self.path("run.csv.meta.json"), encoding="utf-8") as f:
            sidecar = json.load(f)
        with open(late_out, encoding="utf-8") as f:
            meta = json.loads(f.read().split(" ", 1)[1])
        self.assertEqual(meta["columns"], sidecar["columns"])

    def test_a_refused_login_and_an_unknown_ca_end_the_run_with_their_statuses(self):
        guarded = self.broker(user="station", password="s3cret")
        guarded.start()
        credentials = self.path("login")
        for password, status in (("guess", 11), ("s3cret", 0)):
            with open(credentials, "w") as f:
                f.write(f"station\n{password}\n")
            result = self.scan(f"mqtt://127.0.0.1:{guarded.port}/{PREFIX}", "--credentials",
                               credentials, "--force", count=3)
            self.assertEqual(result.returncode, status, result.stderr)
            self.assertNotIn(password, result.stderr)
        # From the environment alike, and never a warning to the loopback.
        result = e2e.subprocess.run(
            e2e.command(["scan", "-n", "2", "-c", "0", "-o", self.path("env.csv"), "--publish",
                         f"mqtt://127.0.0.1:{guarded.port}/{PREFIX}"]),
            env=e2e.environment(QUILLONSCAN_MQTT_USER="station", QUILLONSCAN_MQTT_PASSWORD="no"),
            capture_output=True, encoding="utf-8", timeout=60)
        self.assertEqual(result.returncode, 11, result.stderr)
        self.assertNotIn("warning", result.stderr)

        tls = self.broker(tls=True)
        tls.start()
        for ca, status in (("other-ca.crt", 12), ("ca.crt", 0)):
            result = self.scan(f"mqtts://localhost:{tls.port}/{PREFIX}", "--ca-file",
                               tls.path(ca), "--force", count=3)
            self.assertEqual(result.returncode, status, result.stderr)
            # Naming the file it was checked with, in whichever form the system shows it.
            if status:
                self.assertRegex(result.stderr,
                                 r"the broker's certificate did not verify against .*other-ca\.crt")
        # Without --ca-file, the system's CAs: the test's own CA is none of them.
        result = self.scan(f"mqtts://localhost:{tls.port}/{PREFIX}", "--force", count=3)
        self.assertEqual(result.returncode, 12, result.stderr)
        self.assertIn("--publish: ", result.stderr)
        self.assertIn("the broker's certificate did not verify against the system's CAs",
                      result.stderr)

    def test_a_malformed_url_is_a_bad_argument(self):
        for url in ("mqtt://host", "http://host/p", "mqtt://host/p/#", "mqtt://u:pw@host/p"):
            result = self.scan(url, count=1)
            self.assertEqual(result.returncode, 2, url)
            self.assertIn("not a broker URL", result.stderr)
            self.assertFalse(os.path.exists(self.path("run.csv")))

    def test_a_station_that_goes_silently_is_offline_by_its_last_will(self):
        broker = self.broker()
        broker.start()
        sub, out = broker.subscribe(f"{PREFIX}/{STATION}/state")
        broker.wait_subscribed(out, f"{PREFIX}/{STATION}/state")
        process = e2e.subprocess.Popen(
            e2e.command(["scan", "-n", "0", "-i", "20ms", "-c", "0", "-o", self.path("run.csv"),
                         "--publish", f"mqtt://127.0.0.1:{broker.port}/{PREFIX}", "--station",
                         STATION]),
            env=e2e.environment(), stderr=e2e.subprocess.DEVNULL)
        states = lambda: [p for t, p in heard(out) if t == f"{PREFIX}/{STATION}/state"]
        e2e.wait_for(lambda: "online" in states(), "online")
        # No goodbye: the broker tells the others for it.
        process.kill()
        process.wait()
        e2e.wait_for(lambda: states()[-1:] == ["offline"], "offline from the broker")
        sub.terminate()
        sub.wait()
        self.assertEqual(states(), ["probe", "online", "offline"])

    def test_a_broker_down_at_the_start_gets_the_spooled_scans_when_it_comes(self):
        # A subscriber whose session the broker keeps while both are away: it hears afterwards
        # what was published meanwhile.
        broker = self.broker(persistent=True)
        broker.start()
        sub, _ = broker.subscribe(f"{PREFIX}/{STATION}/scans", client_id="e2e-recorder",
                                  seconds=1)
        sub.wait(timeout=30)
        broker.stop()
        process = e2e.subprocess.Popen(
            e2e.command(["scan", "-n", "60", "-i", "20ms", "-c", "0-3", "--raw", "-o",
                         self.path("run.csv"), "--publish",
                         f"mqtt://127.0.0.1:{broker.port}/{PREFIX}", "--station", STATION,
                         "--spool", self.path("spool")]),
            env=e2e.environment(), stderr=e2e.subprocess.PIPE, encoding="utf-8")
        # Waited for rather than slept on: a program under Wine may take a second to start.
        spool = self.path("spool")
        e2e.wait_for(lambda: os.path.isdir(spool) and
                     any(n.endswith(".msg") for n in os.listdir(spool)), "a batch spooled")
        broker.start()
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, stderr)
        self.assertEqual([n for n in os.listdir(self.path("spool")) if n.endswith(".msg")], [])
        sub, out = broker.subscribe(f"{PREFIX}/{STATION}/scans", client_id="e2e-recorder",
                                    seconds=2)
        sub.wait(timeout=30)
        self.assertSameAsRecording(batches(out))


def text_of(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def batch_text(station, scans):
    return json.dumps({"station": station, "first": scans[0][0], "last": scans[-1][0],
                       "scans": [{"index": i, "time": "2026-12-15T04:12:00.123Z", "values": v}
                                 for i, v in scans]})


class TestSubscribe(PublishFolder):
    def recorder(self, broker):
        """subscribe running on the broker, once it hears the stations' topics."""
        err = open(self.path(f"rec-{time.monotonic_ns()}.err"), "w+", encoding="utf-8")
        self.addCleanup(err.close)
        process = e2e.subprocess.Popen(
            e2e.command(["subscribe", f"mqtt://127.0.0.1:{broker.port}/{PREFIX}/+", "-o",
                         self.path("rec"), "--summary"]),
            env=e2e.environment(), stderr=err)
        self.addCleanup(lambda: process.poll() is not None or process.kill())
        e2e.subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-r",
                            "-q", "1", "-t", f"{PREFIX}/probe/state", "-m", "online"],
                           check=True, timeout=30)
        e2e.wait_for(lambda: "probe online" in text_of(err.name), "the recorder")
        return process, err.name

    def publish(self, broker, topic, payload):
        e2e.subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                            "-t", f"{PREFIX}/{STATION}/{topic}", "-m", payload],
                           check=True, timeout=30)

    def stop(self, process, err, *wanted):
        e2e.wait_for(lambda: all(w in text_of(err) for w in wanted), "the recorder's lines")
        process.send_signal(e2e.signal.SIGINT)
        self.assertEqual(process.wait(timeout=30), 0)
        return text_of(err)

    def test_each_scan_is_recorded_once_as_the_station_recorded_it(self):
        broker = self.broker()
        broker.start()
        process, err = self.recorder(broker)
        result = self.scan(f"mqtt://127.0.0.1:{broker.port}/{PREFIX}")
        self.assertEqual(result.returncode, 0, result.stderr)
        # Heard twice, or not a batch: nothing more in the file, one line for the bad one.
        self.publish(broker, "scans", batch_text(STATION, [(5, [0, 0, 0, 0]), (6, [1, 1, 1, 1])]))
        self.publish(broker, "scans", '{"station":"st1","first":1')
        lines = self.stop(process, err, f"{STATION} offline",
                          f"{STATION}: {PREFIX}/{STATION}/scans: skipped: ")
        self.assertEqual(lines.count(": skipped: "), 1, lines)
        self.assertIn("40 scans written, 2 heard again, 1 messages skipped", lines)
        recorded = self.path(f"rec/{STATION}/{STATION}.csv")
        with open(self.path("run.csv"), encoding="utf-8") as a, open(recorded) as b:
            self.assertEqual(b.read(), a.read())
        # The stats read it with its sidecar, as the station's own file.
        self.assertEqual(run(["stats", recorded]).stdout, run(["stats", self.path("run.csv")]).stdout)

        # Restarted on the same folder: what the file holds is not written again.
        process, err = self.recorder(broker)
        self.publish(broker, "scans", batch_text(STATION, [(39, [9, 9, 9, 9]), (40, [1.5, None, "NaN", 2])]))
        e2e.wait_for(lambda: text_of(recorded).endswith("\n40,2026-12-15T04:12:00.123Z,1.5,,NaN,2\n"),
                     "scan 40 recorded")
        lines = self.stop(process, err)
        self.assertIn("1 scans written, 1 heard again, 0 messages skipped", lines)
        with open(recorded, encoding="utf-8") as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[-2].split(",")[0], "39")
        self.assertEqual(rows[-1], "40,2026-12-15T04:12:00.123Z,1.5,,NaN,2")


class TestGuardedRecorder(PublishFolder):
    """The station and the central recorder both behind a broker's login, then both over TLS
    with the CA the test made: the recorder's file holds the station's own rows."""

    def test_the_recorder_writes_the_stations_rows_behind_a_login_and_over_tls(self):
        login = self.path("login")
        with open(login, "w") as f:
            f.write("station\ns3cret\n")
        guarded = self.broker(user="station", password="s3cret")
        tls = self.broker(tls=True)
        cases = [
            ("login", guarded, "mqtt://127.0.0.1", ["--credentials", login],
             ["-u", "station", "-P", "s3cret"]),
            ("tls", tls, "mqtts://localhost", ["--ca-file", tls.path("ca.crt")],
             ["--cafile", tls.path("ca.crt")]),
        ]
        for name, broker, base, options, client in cases:
            with self.subTest(name):
                broker.start()
                url = f"{base}:{broker.port}/{PREFIX}"
                folder = self.path(f"rec-{name}")
                err = self.path(f"rec-{name}.err")
                with open(err, "w") as f:
                    recorder = e2e.subprocess.Popen(
                        e2e.command(["subscribe", url + "/+", "-o", folder, *options]),
                        env=e2e.environment(), stderr=f)
                self.addCleanup(lambda p=recorder: p.poll() is not None or p.kill())
                e2e.subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port),
                                    *client, "-r", "-q", "1", "-t", f"{PREFIX}/probe/state",
                                    "-m", "online"], check=True, timeout=30)
                # A recorder turned away ends at once: said so then, not after the wait.
                e2e.wait_for(lambda: "probe online" in text_of(err) or recorder.poll() is not None,
                             "the recorder")
                self.assertIsNone(recorder.poll(), text_of(err))
                result = self.scan(url, *options, "--force")
                self.assertEqual(result.returncode, 0, result.stderr)
                e2e.wait_for(lambda: f"{STATION} offline" in text_of(err), "the station's end")
                recorder.send_signal(e2e.signal.SIGINT)
                self.assertEqual(recorder.wait(timeout=30), 0, text_of(err))
                header, rows = recording(self.path("run.csv"))
                self.assertEqual(len(rows), 40)
                self.assertEqual(recording(os.path.join(folder, STATION, f"{STATION}.csv")),
                                 (header, rows))


def station_files(folder, station=STATION, ext=".csv"):
    """A station's central recordings, oldest first: STATION.csv, then those named by their start."""
    names = sorted(n for n in os.listdir(os.path.join(folder, station))
                   if n.endswith(ext) and (n == station + ext or n.startswith(station + "-")))
    if station + ext in names:
        names.remove(station + ext)
        names.insert(0, station + ext)
    return [os.path.join(folder, station, n) for n in names]


def lines_of(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read().splitlines()


def ended(process):
    """Kills a process the test left running, and waits for it."""
    if process.poll() is None:
        process.kill()
        process.wait()


class CentralRecorder(PublishFolder):
    """subscribe on a folder of the test's, started and stopped as the rows need."""

    def recorder(self, broker, *extra, url=None):
        err = open(self.path(f"rec-{time.monotonic_ns()}.err"), "w+", encoding="utf-8")
        self.addCleanup(err.close)
        process = e2e.subprocess.Popen(
            e2e.command(["subscribe", url or f"mqtt://127.0.0.1:{broker.port}/{PREFIX}/+", "-o",
                         self.path("rec"), "--summary", *extra]),
            env=e2e.environment(), stderr=err)
        self.addCleanup(ended, process)
        return process, err.name

    def probe(self, broker, process, err):
        """Waits until the recorder hears the stations' topics (a retained probe's state)."""
        e2e.subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-r",
                            "-q", "1", "-t", f"{PREFIX}/probe/state", "-m", "online"],
                           check=True, timeout=30)
        e2e.wait_for(lambda: "probe online" in text_of(err) or process.poll() is not None,
                     "the recorder")
        self.assertIsNone(process.poll(), text_of(err))

    def started(self, broker, *extra):
        process, err = self.recorder(broker, *extra)
        self.probe(broker, process, err)
        return process, err

    def publish(self, broker, topic, payload, station=STATION):
        e2e.subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1",
                            "-t", f"{PREFIX}/{station}/{topic}", "-m", payload],
                           check=True, timeout=30)

    def stop(self, process, err):
        process.send_signal(e2e.signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 0, text_of(err))
        return text_of(err)

    def station(self, output, *extra, count=150, channels="0-3", spool=None):
        """A station scanning on in the background, spooling while the broker is away."""
        process = e2e.subprocess.Popen(
            e2e.command(["scan", "-n", str(count), "-i", "20ms", "-c", channels, "--raw", "-o",
                         self.path(output), "--publish", f"mqtt://127.0.0.1:{self.port}/{PREFIX}",
                         "--station", STATION, "--batch", "7", "--spool",
                         self.path(spool or output + ".spool"), *extra]),
            env=e2e.environment(), stderr=e2e.subprocess.PIPE, encoding="utf-8")
        self.addCleanup(ended, process)
        return process

    def central_rows(self, ext=".csv", header=True):
        """The rows of every central file of the station in order, each file's header checked
        to be the first's."""
        rows, first = [], None
        for path in station_files(self.path("rec"), ext=ext):
            lines = lines_of(path)
            if header and not lines:
                continue  # begun, its header not yet written
            if header:
                first = first or lines[0]
                self.assertEqual(lines[0], first, path)
                lines = lines[1:]
            rows += lines
        return rows

    def assertEveryScanOnce(self, local, ext=".csv", header=True):
        """The central files hold the station's own rows, scan index by scan index, each once."""
        want = lines_of(self.path(local))
        if header:
            want = want[1:]
        rows = self.central_rows(ext, header)
        indices = [json.loads(r)["scan"] if ext == ".jsonl" else int(r.split(",")[0])
                   for r in rows]
        self.assertEqual(len(indices), len(set(indices)), "a scan written twice")
        self.assertEqual(rows, want)


class TestRecorderFaults(CentralRecorder):
    def test_every_scan_once_through_a_broker_or_recorder_restart(self):
        # name, the fault, subscribe's options, the station's format
        cases = [("the broker restarted", "broker", [], "csv"),
                 ("the recorder restarted", "recorder", [], "csv"),
                 ("the recorder restarted, rotated", "recorder", ["--rotate", "40rows",
                                                                  "--max-files", "100"], "csv"),
                 ("the recorder restarted, json lines", "recorder", ["-f", "jsonl"], "jsonl")]
        for name, fault, options, form in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("rec"), True)
                broker = self.broker(persistent=True)
                broker.start()
                self.port = broker.port
                ext = "." + form
                local = "run-" + fault + "-" + str(len(options)) + ext
                process, err = self.started(broker, *options)
                station = self.station(local, "-f", form)
                e2e.wait_for(lambda: os.path.exists(self.path("rec/st1")), "the first scans")
                time.sleep(0.5)
                if fault == "broker":
                    # Kept on its disk: the recorder's session and the retained meta.
                    broker.stop()
                    time.sleep(0.8)
                    broker.start()
                else:
                    lines = self.stop(process, err)
                    time.sleep(0.8)
                    process, err = self.recorder(broker, *options)
                _, stderr = station.communicate(timeout=60)
                self.assertEqual(station.returncode, 0, stderr)
                want = len(lines_of(self.path(local))) - (form == "csv")
                self.assertGreater(want, 100)
                e2e.wait_for(lambda: len(self.central_rows(ext, form == "csv")) >= want,
                             "every scan recorded")
                time.sleep(0.3)
                lines = self.stop(process, err)
                self.assertEveryScanOnce(local, ext, form == "csv")
                self.assertNotIn(": skipped: ", lines)
                if options[:1] == ["--rotate"]:
                    files = station_files(self.path("rec"))
                    self.assertGreater(len(files), 3)
                    for path in files:
                        self.assertLessEqual(len(lines_of(path)), 41, path)
                        self.assertTrue(os.path.exists(path + ".meta.json"), path)
                        self.assertTrue(os.path.exists(path + ".events.jsonl"), path)
                # The station's events, each once, as its own log has them.
                central = []
                for path in station_files(self.path("rec"), ext=ext):
                    for line in lines_of(path + ".events.jsonl"):
                        event = json.loads(line)
                        if "seq" in event:
                            central.append(event)
                self.assertEqual([e["seq"] for e in central], list(range(1, len(central) + 1)))
                own = [json.loads(line) for line in lines_of(self.path(local + ".events.jsonl"))]
                self.assertGreater(len(central), 0)
                for event in central:
                    del event["seq"]
                    self.assertIn(event, own)
                broker.close()

    def test_unknown_stations_malformed_messages_and_a_changed_meta(self):
        broker = self.broker()
        broker.start()
        self.port = broker.port
        process, err = self.started(broker)
        # A station whose meta comes after its scans: held, then written.
        self.publish(broker, "scans", batch_text("st2", [(0, [1.5]), (1, [2.5])]), station="st2")
        self.publish(broker, "meta", '{"columns":[{"name":"ch0","channel":0}]}', station="st2")
        # What does not parse: one line each, and the recorder goes on.
        self.publish(broker, "scans", "not json")
        self.publish(broker, "events", '{"kind":"alarm-raised"}')
        # Two runs of the station, the second with fewer columns: a file each.
        for local, channels in (("run.csv", "0-3"), ("run2.csv", "0-1")):
            result = run(["scan", "-n", "30", "-i", "5ms", "-c", channels, "--raw", "-o",
                          self.path(local), "--publish", f"mqtt://127.0.0.1:{broker.port}/{PREFIX}",
                          "--station", STATION, "--batch", "7"])
            self.assertEqual(result.returncode, 0, result.stderr)
        e2e.wait_for(lambda: len(station_files(self.path("rec"))) == 2 and
                     len(lines_of(station_files(self.path("rec"))[1])) == 31, "both runs")
        lines = self.stop(process, err)
        first, second = station_files(self.path("rec"))
        self.assertEqual(text_of(first), text_of(self.path("run.csv")))
        self.assertEqual(text_of(second), text_of(self.path("run2.csv")))
        self.assertEqual(lines_of(second)[0], "scan,time,ch0,ch1")
        for path in (first, second):
            with open(path + ".meta.json", encoding="utf-8") as f:
                self.assertEqual(json.load(f)["events"], os.path.basename(path) + ".events.jsonl")
        self.assertEqual(lines_of(self.path("rec/st2/st2.csv")),
                         ["scan,time,ch0", "0,2026-12-15T04:12:00.123Z,1.5",
                          "1,2026-12-15T04:12:00.123Z,2.5"])
        self.assertEqual(lines.count(": skipped: "), 2, lines)
        self.assertIn(f"{STATION}: {PREFIX}/{STATION}/scans: skipped: not JSON", lines)
        self.assertIn(f"{STATION}: {PREFIX}/{STATION}/events: skipped: ", lines)
        self.assertIn("st2: 2 scans written, 0 heard again, 0 events written, 0 heard again, "
                      "0 messages skipped, 2 scans held, 0 dropped", lines)
        self.assertIn(f"{STATION}: 60 scans written, 0 heard again", lines)
        self.assertIn("62 scans written, 0 heard again, 2 messages skipped", lines)


class TestRecorderStationRestart(CentralRecorder):
    def test_a_spool_left_by_a_run_goes_to_that_runs_file(self):
        # The first run ends while the broker is away, its last batches left in the spool; the
        # next run, with other columns, sends them first, before its own meta.
        broker = self.broker(persistent=True)
        broker.start()
        self.port = broker.port
        process, err = self.started(broker)
        station = self.station("run.csv", count=60, spool="spool")
        e2e.wait_for(lambda: os.path.exists(self.path("rec/st1/st1.csv")), "the first scans")
        broker.stop()
        _, stderr = station.communicate(timeout=60)
        self.assertEqual(station.returncode, 0, stderr)
        self.assertIn("kept in", stderr)
        broker.start()
        station = self.station("run2.csv", count=20, channels="0-1", spool="spool")
        _, stderr = station.communicate(timeout=60)
        self.assertEqual(station.returncode, 0, stderr)
        e2e.wait_for(lambda: len(station_files(self.path("rec"))) == 2 and
                     len(lines_of(station_files(self.path("rec"))[1])) == 21, "the second run")
        e2e.wait_for(lambda: len(lines_of(self.path("rec/st1/st1.csv"))) == 61, "the first run")
        lines = self.stop(process, err)
        first, second = station_files(self.path("rec"))
        self.assertEqual(text_of(first), text_of(self.path("run.csv")))
        self.assertEqual(text_of(second), text_of(self.path("run2.csv")))
        self.assertIn(f"{STATION}: 80 scans written, ", lines)


class TestRecorderRefusals(CentralRecorder):
    def test_a_refused_login_or_certificate_ends_subscribe_with_its_status(self):
        guarded = self.broker(user="rec", password="s3cret")
        guarded.start()
        tls = self.broker(tls=True)
        tls.start()
        credentials = self.path("login")
        plain = f"mqtt://127.0.0.1:{guarded.port}/{PREFIX}/+"
        secure = f"mqtts://localhost:{tls.port}/{PREFIX}/+"
        cases = [("guess", plain, [], 11, "the broker refused the login"),
                 ("s3cret", plain, [], 0, None),
                 (None, secure, ["--ca-file", tls.path("other-ca.crt")], 12,
                  "the broker's certificate did not verify"),
                 (None, secure, [], 12,
                  "the broker's certificate did not verify against the system's CAs"),
                 (None, secure, ["--ca-file", tls.path("ca.crt")], 0, None)]
        for password, url, extra, status, message in cases:
            with self.subTest(url=url, extra=extra, password=password):
                if password:
                    with open(credentials, "w") as f:
                        f.write(f"rec\n{password}\n")
                    extra = ["--credentials", credentials] + extra
                process, err = self.recorder(None, *extra, url=url)
                if status:
                    self.assertEqual(process.wait(timeout=30), status, text_of(err))
                    self.assertIn(f"subscribe: {message}", text_of(err))
                else:
                    # Connected and taking messages: it ends only when asked.
                    time.sleep(1)
                    self.assertIsNone(process.poll(), text_of(err))
                    self.stop(process, err)
                if password:
                    self.assertNotIn(password, text_of(err))


@unittest.skipIf(e2e.WINDOWS, "the Windows programs link the client library statically")
class TestClientLibraryMissing(PublishFolder):
    """A broker client library the loader finds but cannot load, first on the search path."""

    def test_only_publishing_and_subscribing_need_it_and_they_refuse_naming_it(self):
        broken = self.path("lib")
        os.mkdir(broken)
        with open(os.path.join(broken, "libmosquitto.so.1"), "w") as f:
            f.write("not a library\n")
        knobs = {"LD_LIBRARY_PATH": broken}
        reason = "the broker's client library libmosquitto.so.1 cannot be loaded: " + broken
        # A run that publishes nothing never loads it.
        result = run(["scan", "-n", "3", "-c", "0", "-o", self.path("plain.csv")], knobs)
        self.assertEqual(result.returncode, 0, result.stderr)
        cases = [(["scan", "-n", "3", "-c", "0", "-o", self.path("run.csv"), "--publish",
                   f"mqtt://127.0.0.1:1/{PREFIX}", "--station", STATION], reason),
                 (["subscribe", f"mqtt://127.0.0.1:1/{PREFIX}/+", "-o", self.path("rec")],
                  "subscribe: " + reason)]
        for args, says in cases:
            with self.subTest(command=args[0]):
                result = run(args, knobs)
                self.assertEqual(result.returncode, 9, result.stderr)
                self.assertIn(says, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + e2e.ARGS[2:])
