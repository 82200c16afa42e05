"""The broker's own program for a test: Debian's mosquitto on the loopback at a free port, with a
config file of its own in a temporary folder; open to all, behind a password file made by
mosquitto_passwd, or TLS from a CA made here with openssl. Its clients are mosquitto_sub's."""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _quiet(args):
    subprocess.run(args, check=True, capture_output=True, timeout=60)


class Broker:
    def __init__(self, user=None, password=None, tls=False, persistent=False):
        self.folder = tempfile.mkdtemp(prefix="qscan-broker-")
        self.port = free_port()
        self.process = None
        lines = [f"listener {self.port} 127.0.0.1",
                 # Run as root it would become a user who cannot read this folder.
                 f"user {pwd.getpwuid(os.getuid()).pw_name}",
                 f"log_dest file {self.path('broker.log')}"]
        if persistent:
            lines += ["persistence true", f"persistence_location {self.folder}/"]
        if user:
            _quiet(["mosquitto_passwd", "-b", "-c", self.path("passwd"), user, password])
            lines += ["allow_anonymous false", f"password_file {self.path('passwd')}"]
        else:
            lines += ["allow_anonymous true"]
        if tls:
            for ca in ("ca", "other-ca"):
                _quiet(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/CN={ca} test", "-keyout", self.path(ca + ".key"),
                        "-out", self.path(ca + ".crt")])
            with open(self.path("san.ext"), "w") as f:
                f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
            _quiet(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                    "-keyout", self.path("server.key"), "-out", self.path("server.csr")])
            _quiet(["openssl", "x509", "-req", "-in", self.path("server.csr"),
                    "-CA", self.path("ca.crt"), "-CAkey", self.path("ca.key"),
                    "-CAcreateserial", "-days", "2", "-extfile", self.path("san.ext"),
                    "-out", self.path("server.crt")])
            lines += [f"cafile {self.path('ca.crt')}", f"certfile {self.path('server.crt')}",
                      f"keyfile {self.path('server.key')}"]
        with open(self.path("mosquitto.conf"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self):
        with open(self.path("broker.out"), "ab") as out:
            self.process = subprocess.Popen(["mosquitto", "-c", self.path("mosquitto.conf")],
                                            stdout=out, stderr=out)
        for _ in range(1000):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None:
                    raise AssertionError("the broker did not start: " +
                                         open(self.path("broker.out")).read())
                time.sleep(0.01)
        raise AssertionError("the broker takes no connections")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=30)
            self.process = None

    def close(self):
        self.stop()
        shutil.rmtree(self.folder, True)

    def subscribe(self, topic, client_id=None, seconds=None, count=None):
        """mosquitto_sub -v at QoS 1, its output to a file; returns the process and the file.
        With client_id its session is kept by the broker while it is away (clean session off)."""
        args = ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1", "-v",
                "-t", topic]
        if client_id:
            args += ["-c", "-i", client_id]
        if seconds:
            args += ["-W", str(seconds)]
        if count:
            args += ["-C", str(count)]
        out_path = self.path(f"sub-{time.monotonic_ns()}.txt")
        out = open(out_path, "wb")
        process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        return process, out_path

    def wait_subscribed(self, out_path, topic):
        """Publishes a retained probe under topic and waits until the subscriber writing
        out_path has heard it: from then on it hears everything published."""
        _quiet(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-q", "1", "-r",
                "-t", topic, "-m", "probe"])
        for _ in range(3000):
            if any(t == topic for t, _ in heard(out_path)):
                return
            time.sleep(0.01)
        raise AssertionError("the subscriber hears nothing")


def heard(path):
    """(topic, payload) of each line mosquitto_sub -v wrote; payloads of one line only."""
    pairs = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            topic, _, payload = line.partition(" ")
            pairs.append((topic, payload))
    return pairs
