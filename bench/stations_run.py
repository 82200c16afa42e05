#!/usr/bin/env python3
"""A lab of stations on one broker, black box: Debian's mosquitto on a loopback port of its own,
one central recorder (quillonscan-cli subscribe), and side by side twenty stations publishing all
128 channels at 100 scans a second with a few more stations doing the same without --publish,
every station also recording to its own -o file. Then:

- every scan a publishing station recorded must be in the central recorder's file of that
  station exactly once, in the same order: no scan missing, none doubled, none extra (exit 1
  otherwise);
- the central recorder's and the broker's CPU (user + system, /proc/PID/stat) from the
  stations' start until the last scan is written, as a share of one core (target for the
  recorder: at most 0.5);
- each station's own CPU over its run (its resource usage at exit), publishing and not: the
  CPU publishing adds, over the CPU without (target: at most 0.1);
- the load on the broker per station (values, messages and bytes a second, the broker's own
  $SYS counters).

  stations_run.py <quillonscan-cli> [--seconds 60] [--stations 20] [--plain 5] [--keep DIR]
                  [--batch-interval DURATION]

The broker and every program started here end with this script, however it ends (killed
outright, it leaves its folder in /tmp behind).
"""
import argparse
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli", "tests"))
from broker import Broker  # noqa: E402  (the end-to-end tests' broker: the same config)

PREFIX = "lab/bench"
CHANNELS = 128
INTERVAL_MS = 10
TICKS = os.sysconf("SC_CLK_TCK")
RECORDER_TARGET = 0.5
COST_TARGET = 0.1

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_us():
    # Killed outright, this script takes nothing with it: the children end with it instead.
    _libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Fleet:
    def __init__(self, folder):
        self.folder = folder
        self.children = []

    def start(self, args, name):
        err = open(os.path.join(self.folder, name + ".err"), "wb")
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=err, preexec_fn=_die_with_us)
        err.close()
        process.name = name
        self.children.append(process)
        return process

    def stderr(self, name):
        with open(os.path.join(self.folder, name + ".err"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def end_all(self):
        for process in self.children:
            if process.returncode is None and process.poll() is None:
                process.terminate()
        for process in self.children:
            if process.returncode is None:
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def indexes(path):
    """The scan index of each row of a CSV recording, in file order."""
    with open(path, "rb") as f:
        header = f.readline()
        if not header.startswith(b"scan,"):
            raise SystemExit(f"{path}: no scan column first: {header[:40]!r}")
        out = []
        for line in f:
            if not line.endswith(b"\n"):
                break  # a row still being written
            out.append(int(line[:line.index(b",")]))
        return out


def last_index(path):
    """The index of the last complete row, None before the first."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            f.seek(max(0, size - 65536))
            tail = f.read()
    except FileNotFoundError:
        return None
    lines = tail.split(b"\n")[:-1]  # what follows the last LF is incomplete
    if not lines or lines[-1].startswith(b"scan,"):
        return None
    return int(lines[-1][:lines[-1].index(b",")])


def wait_for(condition, seconds, what):
    until = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > until:
            raise SystemExit(f"gave up waiting for {what}")
        time.sleep(0.05)


def broker_counters(port):
    """The broker's $SYS totals (updated each second): what is heard in two seconds, the newest
    value of each, None for one not heard."""
    names = ["bytes/received", "bytes/sent", "publish/messages/received",
             "publish/messages/sent", "publish/messages/dropped"]
    args = ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-v", "-W", "2"]
    for name in names:
        args += ["-t", "$SYS/broker/" + name]
    lines = subprocess.run(args, capture_output=True, text=True, timeout=30).stdout.splitlines()
    out = {}
    for line in lines:
        topic, _, value = line.partition(" ")
        out[topic.removeprefix("$SYS/broker/")] = int(value)
    # A counter that has not changed since the broker started may not be told again.
    return {name: out.get(name) for name in names}


def verdict(value, limit):
    return "met" if value <= limit else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("cli")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--stations", type=int, default=20, help="stations publishing")
    parser.add_argument("--plain", type=int, default=5, help="stations not publishing")
    parser.add_argument("--keep", help="a folder to keep the recordings and logs in")
    parser.add_argument("--batch-interval", help="the stations' --batch-interval (default theirs)")
    options = parser.parse_args()
    cli = os.path.realpath(options.cli)
    if subprocess.run([cli, "scan", "--help"], capture_output=True, text=True).stdout.find(
            "--publish") < 0:
        raise SystemExit(f"{cli} was built without publishing")

    # A stop request (Ctrl+C, SIGTERM from a runner) ends the run through the cleanup below.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda s, _: sys.exit(128 + s))

    folder = options.keep or tempfile.mkdtemp(prefix="qscan-stations-")
    os.makedirs(folder, exist_ok=True)
    broker = Broker()
    fleet = Fleet(folder)
    try:
        return run(options, cli, folder, broker, fleet)
    finally:
        fleet.end_all()
        broker.close()
        if not options.keep:
            shutil.rmtree(folder, True)


def start_broker(broker):
    # The subscription lines show when the recorder is listening; $SYS gives the load.
    with open(broker.path("mosquitto.conf"), "a") as f:
        f.write("log_type subscribe\nlog_type error\nlog_type warning\nsys_interval 1\n")
    with open(broker.path("broker.out"), "ab") as out:
        broker.process = subprocess.Popen(["mosquitto", "-c", broker.path("mosquitto.conf")],
                                          stdout=out, stderr=out, preexec_fn=_die_with_us)

    def listening():
        if broker.process.poll() is not None:
            raise SystemExit("the broker did not start: " + open(broker.path("broker.out")).read())
        try:
            socket.create_connection(("127.0.0.1", broker.port), timeout=1).close()
            return True
        except OSError:
            return False

    wait_for(listening, 10, "the broker")


def run(options, cli, folder, broker, fleet):
    start_broker(broker)
    url = f"mqtt://127.0.0.1:{broker.port}/{PREFIX}"
    central = os.path.join(folder, "central")
    local = os.path.join(folder, "local")
    os.makedirs(local)
    print(f"load average at start: {' '.join(open('/proc/loadavg').read().split()[:3])} "
          f"on {os.cpu_count()} cores")
    print(f"== {options.stations} stations publishing and {options.plain} not, "
          f"{CHANNELS} channels every {INTERVAL_MS} ms for {options.seconds} s, "
          f"one central recorder, one broker")

    recorder = fleet.start([cli, "subscribe", url + "/+", "-o", central, "--summary"], "recorder")
    wait_for(lambda: f" {PREFIX}/+/+" in open(broker.path("broker.log")).read(), 10,
             "the recorder's subscription")

    publishing = [f"s{n:02d}" for n in range(1, options.stations + 1)]
    plain = [f"p{n:02d}" for n in range(1, options.plain + 1)]
    # Interleaved, so that neither kind starts on a quieter machine than the other.
    order = []
    for n in range(max(len(publishing), len(plain))):
        order += publishing[n:n + 1] + plain[n:n + 1]
    stations = {}
    started = {}
    for name in order:
        args = [cli, "scan", "-d", f"{options.seconds}s", "-i", f"{INTERVAL_MS}ms",
                "-o", os.path.join(local, name + ".csv")]
        if name in publishing:
            args += ["--publish", url, "--station", name]
            if options.batch_interval:
                args += ["--batch-interval", options.batch_interval]
        started[name] = time.monotonic()
        stations[name] = fleet.start(args, name)
    t0 = time.monotonic()
    recorder0, broker0 = cpu_ticks(recorder.pid), cpu_ticks(broker.process.pid)

    # Each station's own CPU over its run, from its resource usage as it ends.
    cpu = {}
    deadline = time.monotonic() + options.seconds + 120
    while len(cpu) < len(stations):
        for name, process in stations.items():
            if name in cpu:
                continue
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid == 0:
                continue
            process.returncode = os.waitstatus_to_exitcode(status)
            wall = time.monotonic() - started[name]
            cpu[name] = (usage.ru_utime + usage.ru_stime) / wall
        if time.monotonic() > deadline:
            raise SystemExit("stations still running long after their time")
        time.sleep(0.05)

    failed = False
    late = 0
    for name, process in stations.items():
        text = fleet.stderr(name)
        summary = re.search(r"(\d+) rows written, (\d+) failed scans, (\d+) late starts", text)
        if process.returncode != 0 or not summary:
            print(f"{name}: ended with status {process.returncode}: {text.strip()}")
            failed = True
            continue
        late += int(summary.group(3))
        extra = [line for line in text.splitlines() if "rows written" not in line]
        for line in extra:
            print(f"{name}: {line}")
    if failed:
        return 1

    # The recorder is done once every station's last local row is its last central row.
    def caught_up():
        return all(last_index(os.path.join(central, n, n + ".csv")) ==
                   last_index(os.path.join(local, n + ".csv")) for n in publishing)

    try:
        wait_for(caught_up, 60, "the central recorder to write the last scans")
    except SystemExit as e:
        print(e)
    t1 = time.monotonic()
    recorder_share = (cpu_ticks(recorder.pid) - recorder0) / TICKS / (t1 - t0)
    broker_share = (cpu_ticks(broker.process.pid) - broker0) / TICKS / (t1 - t0)
    time.sleep(1.5)  # the broker's counters are a second behind
    counters = broker_counters(broker.port)

    recorder.terminate()
    recorder.wait(timeout=30)
    recorder_text = fleet.stderr("recorder")
    summary = re.search(r"(\d+) scans written, (\d+) heard again, (\d+) messages skipped",
                        recorder_text)
    for line in recorder_text.splitlines():
        if not re.search(r" (online|offline)$|scans written", line):
            print(f"recorder: {line}")

    published = written = duplicates = missing = extra = 0
    for name in publishing:
        mine = indexes(os.path.join(local, name + ".csv"))
        path = os.path.join(central, name, name + ".csv")
        theirs = indexes(path) if os.path.exists(path) else []
        if not mine or mine != list(range(mine[0], mine[0] + len(mine))):
            print(f"{name}: its own recording has gaps or no rows")
            failed = True
        kept = set(theirs)
        published += len(mine)
        written += len(theirs)
        duplicates += len(theirs) - len(kept)
        missing += len(set(mine) - kept)
        extra += len(kept - set(mine))
        if theirs != mine:
            failed = True
            gone = sorted(set(mine) - kept)
            print(f"{name}: central {len(theirs)} rows, own {len(mine)}"
                  + (f"; missing {gone[:5]}{'...' if len(gone) > 5 else ''}" if gone else ""))
    if recorder.returncode != 0 or not summary:
        print(f"recorder: ended with status {recorder.returncode}")
        failed = True

    seconds = options.seconds
    n = len(publishing)
    with_publish = [cpu[name] for name in publishing]
    without = [cpu[name] for name in plain]
    mean_with = sum(with_publish) / len(with_publish)
    mean_without = sum(without) / len(without) if without else float("nan")
    cost = (mean_with - mean_without) / mean_without if without else float("nan")

    def row(label, value, target=""):
        print(f"{label:<44}{value:>16}  {target}")

    row("scans published (the stations' own rows)", f"{published:,}")
    row("scans written by the central recorder", f"{written:,}")
    row("  of them heard again, not written", summary.group(2) if summary else "?")
    row("duplicates", f"{duplicates}", f"(target 0: {verdict(duplicates, 0)})")
    row("missing", f"{missing}", f"(target 0: {verdict(missing, 0)})")
    row("extra (not in the station's file)", f"{extra}", f"(target 0: {verdict(extra, 0)})")
    dropped = counters["publish/messages/dropped"]
    row("messages the broker dropped", "not told" if dropped is None else f"{dropped}")
    row("late starts, all stations", f"{late}")
    row("central recorder CPU, share of a core", f"{recorder_share:.3f}",
        f"(target <= {RECORDER_TARGET:g}: {verdict(recorder_share, RECORDER_TARGET)})")
    row("broker CPU, share of a core", f"{broker_share:.3f}")
    row("station CPU with --publish, % of a core",
        f"{100 * mean_with:.2f}", f"(mean of {n}, {100 * min(with_publish):.2f}-"
        f"{100 * max(with_publish):.2f})")
    if without:
        row("station CPU without, % of a core", f"{100 * mean_without:.2f}",
            f"(mean of {len(without)}, {100 * min(without):.2f}-{100 * max(without):.2f})")
        row("publishing's added CPU / CPU without", f"{cost:.3f}",
            f"(target <= {COST_TARGET:g}: {verdict(cost, COST_TARGET)})")
    def rate(name, per, form):
        value = counters[name]
        return "not told" if value is None else format(value / per / seconds, form)

    row("per station: values/s", f"{CHANNELS * 1000 // INTERVAL_MS:,}")
    row("per station: messages/s into the broker", rate("publish/messages/received", n, ".1f"))
    row("per station: bytes/s into the broker", rate("bytes/received", n, ",.0f"))
    row("broker: messages/s out (to the recorder)", rate("publish/messages/sent", 1, ",.0f"))
    row("broker: bytes/s out", rate("bytes/sent", 1, ",.0f"))
    print(f"load average at the end: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    if failed or duplicates or missing or extra:
        print("FAILED: the central files are not the stations' scans exactly once")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
