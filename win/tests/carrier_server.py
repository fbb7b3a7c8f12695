"""The loopback WCTP server of the Linux tests (tests/support/wctp_server.py)
for the runs under wine: started in a folder of its own, with its ports and
its certificates, the requests that reached it whole and those whose body
stopped short. The TLS mail servers of the Linux tests
(tests/support/tls_mail_server.py) in the same way."""
import json
import os
import subprocess
import sys
import tempfile
import time

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support")
STOP_LIMIT_S = 30
CUT_LIMIT_S = 10


class SupportServer:
    """A server script of tests/support that prints its ports as one line of
    JSON and stops when its input closes."""

    def __init__(self, top, script, prefix):
        self.folder = tempfile.mkdtemp(prefix=prefix, dir=top)
        self.process = subprocess.Popen([sys.executable, "-B", os.path.join(SUPPORT, script), self.folder],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.line = self.process.stdout.readline().decode("ascii").strip()
        if not self.line:
            self.close()
            raise AssertionError(script + " did not come up")
        self.ports = json.loads(self.line)

    def close(self):
        """Stops the server (it stops when its input closes)."""
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=STOP_LIMIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class TlsMailServers(SupportServer):
    def __init__(self, top):
        super().__init__(top, "tls_mail_server.py", "tls-mail-")


class CarrierServer(SupportServer):
    def __init__(self, top):
        super().__init__(top, "wctp_server.py", "carrier-")

    def requests(self):
        """(request line, headers as a dict in lower case, body) of each
        request that arrived whole, in order."""
        found = []
        while os.path.exists(os.path.join(self.folder, "%03d.head" % (len(found) + 1))):
            found.append(self.read("%03d" % (len(found) + 1)))
        return found

    def cut_requests(self, expected):
        """The same of each request whose body stopped short, once `expected`
        of them have been kept (the server keeps one when it sees the client
        gone, which may come after the client's run has ended), or after
        CUT_LIMIT_S."""
        found = []
        deadline = time.monotonic() + CUT_LIMIT_S
        while True:
            while os.path.exists(os.path.join(self.folder, "cut-%03d.head" % (len(found) + 1))):
                found.append(self.read("cut-%03d" % (len(found) + 1)))
            if len(found) >= expected or time.monotonic() > deadline:
                return found
            time.sleep(0.05)

    def read(self, stem):
        with open(os.path.join(self.folder, stem + ".head"), "rb") as f:
            head = f.read().decode("latin-1").split("\r\n")
        with open(os.path.join(self.folder, stem + ".body"), "rb") as f:
            body = f.read()
        headers = {}
        for line in head[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        return head[0], headers, body
