"""What the host's program tests share: a private plugin folder with its own
per-user folders, and runs of velqo in it that cannot hang."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from tap_terminal import TapTerminal  # noqa: E402,F401  (for the tests of the TAP route)

VELQO = os.environ.get("VELQO_BIN", "")
MODULE = os.environ.get("VELQO_MODULE", "")
PROBE = os.environ.get("VELQO_PROBE", "")
STUB = os.environ.get("VELQO_STUB", "")
LANG_DIR = os.environ.get("VELQO_LANG_DIR", "")
SOURCE_DIR = os.environ.get("VELQO_SOURCE_DIR", "")
RUN_TIMEOUT = 30

# Statuses of velqo.
DONE, FILE_ERROR, BAD_OPTIONS, WONT_LOAD, NO_ENTRY, RAN_OUT, MISFIT, NOT_DELIVERED = 0, 1, 2, 3, 4, 5, 6, 7


def cp866(text):
    return text.encode("cp866")


def msg(number):
    """Text `number` of the English language file, as the plugin shows it."""
    with open(os.path.join(LANG_DIR, "VelqoEng.lng"), "rb") as lng:
        lines = [line.strip() for line in lng.read().decode("cp866").splitlines()]
    texts = [line[1:-1] for line in lines[1:] if line.startswith('"') and line.endswith('"')]
    return texts[number]


def linked_pty(case, number):
    """The far end of a new pseudo-terminal behind the comN link in the
    config folder (in place of an earlier one), not blocking."""
    master, slave = os.openpty()
    case.addCleanup(os.close, master)
    case.addCleanup(os.close, slave)
    devices = os.path.join(case.config, "velqo", "devices")
    os.makedirs(devices, exist_ok=True)
    link = os.path.join(devices, "com%d" % number)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    os.set_blocking(master, False)
    return master


def read_pending(master):
    """What the far end of a pseudo-terminal holds now, not waiting."""
    data = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except (BlockingIOError, OSError):
            return data
        if not chunk:
            return data
        data += chunk


class HostCase(unittest.TestCase):
    """A fresh folder per test: the plugin folder holds a copy of the module
    and its language files (so send.log lands there), and the per-user
    folders point inside it."""

    module_source = MODULE
    copy_languages = True

    def setUp(self):
        if not VELQO:
            self.skipTest("VELQO_BIN is not set; run through ctest")
        self.root = tempfile.mkdtemp(prefix="velqo-host-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        # Velqo's own folders that a test makes are the user's alone, as velqo makes them.
        self.addCleanup(os.umask, os.umask(0o077))
        self.plugin_dir = os.path.join(self.root, "plugin")
        os.makedirs(self.plugin_dir)
        self.config = os.path.join(self.root, "config")
        self.state = os.path.join(self.root, "state")
        os.makedirs(self.config)
        os.makedirs(self.state)
        self.module = os.path.join(self.plugin_dir, os.path.basename(self.module_source))
        shutil.copy(self.module_source, self.module)
        for name in os.listdir(LANG_DIR) if self.copy_languages else []:
            if name.lower().endswith((".lng", ".hlf")):
                shutil.copy(os.path.join(LANG_DIR, name), self.plugin_dir)
        self.probe_out = os.path.join(self.root, "probe.out")
        self.transcript_path = os.path.join(self.root, "transcript.jsonl")

    def env(self, **extra):
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=self.state,
                   XDG_DATA_HOME=os.path.join(self.root, "data"), HOME=self.root,
                   VELQO_PROBE_OUT=self.probe_out, LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        env.update(extra)
        return env

    def velqo(self, *args, answers=None, transcript=True, env=None, stdin_text=None):
        """Runs velqo on this folder's module with an answers script (text,
        or bytes as they stand); returns the finished process."""
        command = [VELQO, "--plugin", self.module]
        if answers is not None:
            path = os.path.join(self.root, "answers.txt")
            with open(path, "wb") as out:
                out.write(answers if isinstance(answers, bytes) else answers.encode("utf-8"))
            command += ["--answers", path]
        if transcript:
            command += ["--transcript", self.transcript_path]
        command += list(args)
        stdin = stdin_text if isinstance(stdin_text, bytes) else (stdin_text or "").encode()
        return subprocess.run(command, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env or self.env(), timeout=RUN_TIMEOUT)

    def transcript(self):
        with open(self.transcript_path, encoding="utf-8") as lines:
            return [json.loads(line) for line in lines]

    def calls(self, kind=None):
        return [c for c in self.transcript() if "call" in c and (kind is None or c["call"] == kind)]

    def probe_lines(self):
        if not os.path.exists(self.probe_out):
            return []
        with open(self.probe_out, encoding="ascii") as lines:
            return [line.rstrip("\n") for line in lines]

    def log_path(self):
        return os.path.join(self.plugin_dir, "send.log")

    def log_texts(self):
        """The lines of send.log without their timestamps, as text: the Linux
        log is UTF-8 with LF line ends, which the decoding holds it to."""
        if not os.path.exists(self.log_path()):
            return []
        with open(self.log_path(), "rb") as log:
            raw = log.read()
        self.assertNotIn(b"\r", raw)
        return [line[17:] for line in raw.decode("utf-8").split("\n") if line]

    def assertStatus(self, run, status):
        self.assertEqual(run.returncode, status, run.stderr.decode(errors="replace"))


class ProbeCase(HostCase):
    module_source = PROBE
    copy_languages = False

    def setUp(self):
        super().setUp()
        # The probe's language file: its first text is "Probe text".
        with open(os.path.join(self.plugin_dir, "Probe.lng"), "wb") as lng:
            lng.write(b".Language=English,English\r\n\"Probe text\"\r\n")


class PagingServer:
    """An SNPP server on 127.0.0.1 for the tests: it greets, answers every
    line with 250 (QUIT with 221, and closes), and keeps each connection's
    lines as bytes. `refuse` maps a line to the replies it gets instead, one
    each time it comes, in order (CLOSE closes the connection there, RESET
    resets it); with `replies` False it greets and then answers nothing;
    `port` 0 takes a free one. Runs in a thread of the test until stopped."""

    CLOSE, RESET = b"<close>", b"<reset>"

    def __init__(self, greeting=b"220 Velqo test paging gateway ready", refuse=None, port=0, replies=True):
        import socketserver
        import threading
        self.greeting = greeting
        self.refuse = {line: list(answers) for line, answers in (refuse or {}).items()}
        self.replies = replies
        self.conversations = []
        lock = threading.Lock()
        server = self

        class Handler(socketserver.StreamRequestHandler):
            timeout = RUN_TIMEOUT

            def handle(self):
                lines = []
                with lock:
                    server.conversations.append(lines)
                self.wfile.write(server.greeting + b"\r\n")
                while True:
                    line = self.rfile.readline(4096)
                    if not line:
                        return
                    line = line.rstrip(b"\r\n")
                    lines.append(line)
                    if not server.replies:
                        continue
                    if line.upper() == b"QUIT":
                        self.wfile.write(b"221 OK, goodbye\r\n")
                        return
                    with lock:
                        refusals = server.refuse.get(line)
                        reply = refusals.pop(0) if refusals else b"250 Message OK"
                    if reply == PagingServer.RESET:
                        import socket
                        import struct
                        # No lingering: the close sends RST, not FIN.
                        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        self.request.close()
                        return
                    if reply == PagingServer.CLOSE:
                        return
                    self.wfile.write(reply + b"\r\n")

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)

    def paged(self, pager):
        """How often PAGE came for `pager` (bytes), over every connection."""
        return sum(lines.count(b"PAGE " + pager) for lines in self.conversations)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


class HelperScript:
    """A helper script of tests/support under Debian's python3: it reports on
    its first line of output and stops when its standard input closes."""

    STOP_LIMIT = 10

    def __init__(self, script, *arguments):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-B", os.path.join(SOURCE_DIR, "tests", "support", script)] + list(arguments),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def first_line(self, limit):
        """Its first line of output, waited for at most `limit` seconds."""
        import select
        ready, _, _ = select.select([self.process.stdout], [], [], limit)
        return self.process.stdout.readline().decode().rstrip("\n") if ready else ""

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(self.STOP_LIMIT)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                self.process.wait(self.STOP_LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class MailSink:
    """The project's aiosmtpd mail sink on 127.0.0.1, keeping each message
    in a folder; it stops when its standard input closes. `refusals` names
    the file of the recipients it refuses (see smtp_sink.py)."""

    def __init__(self, folder, refusals=None):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.helper = HelperScript("smtp_sink.py", folder, *([refusals] if refusals else []))
        self.port = int(self.helper.first_line(10) or 0)
        if not self.port:
            self.helper.stop()
            raise AssertionError("the mail server did not come up (is python3-aiosmtpd installed?)")

    def messages(self):
        """(envelope lines, data) of each message, in order of arrival."""
        found = []
        for name in sorted(os.listdir(self.folder)):
            if name.endswith(".envelope"):
                stem = os.path.join(self.folder, name[:-len(".envelope")])
                with open(stem + ".envelope", encoding="utf-8") as envelope, open(stem + ".eml", "rb") as data:
                    found.append((envelope.read().splitlines(), data.read()))
        return found

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.helper.stop()


class QueuedPage:
    """A page job in the spool's queue (see tests/support/hfaxd_peer.h)."""

    def __init__(self, spool, job):
        self.job, self.state, self.provider, self.pins, self.text = job, 0, "", [], b""
        with open(os.path.join(spool, "sendq", job), encoding="latin-1") as lines:
            for line in lines.read().splitlines():
                name, _, value = line.partition(":")
                if name == "state":
                    self.state = int(value)
                elif name == "number":
                    self.provider = value
                elif name == "page" and "::" in value:
                    self.pins.append(value.split("::", 1)[1])
                elif name == "data" and "::" in value:
                    with open(os.path.join(spool, value.split("::", 1)[1]), "rb") as data:
                        self.text = data.read()

    def scheduled(self):
        """1 while hfaxd holds the job; higher once the scheduler has it."""
        return self.state > 1


class HfaxdPeer:
    """A real hfaxd on a spool of its own (tests/support/hfaxd_peer.py); the
    test skips where it cannot run (it needs root). With `scheduler` faxq runs
    in the spool too, so SEND queues the job; `users` are (name, password)
    pairs that must log in with their password."""

    PROVIDER = "5550100"
    STARTUP_LIMIT = 45

    def __init__(self, scheduler=False, users=()):
        arguments = ["--scheduler"] if scheduler else []
        for name, password in users:
            arguments += ["--user", "%s:%s" % (name, password)]
        self.helper = HelperScript("hfaxd_peer.py", *arguments)
        line = self.helper.first_line(self.STARTUP_LIMIT)
        words = line.split(" ")
        if line.startswith("skip: ") or len(words) != 2 or not words[0].isdigit():
            self.helper.stop()
            if line.startswith("skip: "):
                raise unittest.SkipTest("no real hfaxd here: " + line[len("skip: "):])
            raise AssertionError("hfaxd did not come up: " + (line or "no answer from hfaxd_peer.py"))
        self.port, self.spool = int(words[0]), words[1]

    def queued_pages(self):
        """The page jobs in the spool's queue, in job order."""
        jobs = [name for name in os.listdir(os.path.join(self.spool, "sendq"))
                if name.startswith("q") and name[1:].isdigit()]
        return [QueuedPage(self.spool, job) for job in sorted(jobs, key=lambda name: int(name[1:]))]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.helper.stop()


def stored_mails(folder):
    """(envelope lines, data, session lines) of each message a mail server of
    the tests kept in `folder`, in order of arrival (see smtp_sink.py and
    tls_mail_server.py; the session lines are empty where none were kept)."""
    found = []
    for n in range(1, 1000):
        stem = os.path.join(folder, "%03d" % n)
        if not os.path.exists(stem + ".envelope"):
            break
        with open(stem + ".envelope", encoding="utf-8", errors="surrogateescape") as envelope, \
                open(stem + ".eml", "rb") as data:
            mail = (envelope.read().splitlines(), data.read())
        session = []
        if os.path.exists(stem + ".session"):
            with open(stem + ".session", encoding="utf-8") as lines:
                session = lines.read().splitlines()
        found.append(mail + (session,))
    return found


class TlsMailServers:
    """The TLS mail servers of tests/support/tls_mail_server.py, each on a
    port of its own (ports["starttls"], ...); `trusted` is the file of the
    authority of their good certificate, `other` that of another."""

    LOGIN, PASSWORD = "pager-desk", "s3cret pass"

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.helper = HelperScript("tls_mail_server.py", folder)
        line = self.helper.first_line(30)
        if not line.startswith("{"):
            self.helper.stop()
            raise AssertionError("the TLS mail servers did not come up: " + line)
        self.ports = json.loads(line)
        self.trusted = os.path.join(folder, "ca.pem")
        self.other = os.path.join(folder, "other.pem")

    def messages(self):
        return stored_mails(os.path.join(self.folder, "mail"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.helper.stop()


class OpenSmtpdPeer:
    """Debian's OpenSMTPD on loopback (tests/support/opensmtpd_peer.py): one
    at a time on the machine, so the helper may first wait for another
    test's. The test skips where it cannot run (it needs root)."""

    LOGIN, PASSWORD = "pager-desk", "s3cret pass"
    STARTUP_LIMIT = 960  # the helper's wait for the machine's lock, then smtpd's start

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.helper = HelperScript("opensmtpd_peer.py", folder)
        line = self.helper.first_line(self.STARTUP_LIMIT)
        if line.startswith("skip: "):
            self.helper.stop()
            raise unittest.SkipTest("no OpenSMTPD here: " + line[len("skip: "):])
        if not line.startswith("{"):
            self.helper.stop()
            raise AssertionError("OpenSMTPD did not come up: " + (line or "no answer from opensmtpd_peer.py"))
        found = json.loads(line)
        self.ports = {name: found[name] for name in ("submission", "smtps", "plain")}
        self.tls, self.tls_fault = found["tls"], found["why"]
        self.trusted = os.path.join(folder, "ca.pem")

    def messages(self, expected=0, limit=10):
        """What reached the gateway through the server, once `expected` mails
        have (it relays them a moment after it took them), or after `limit` seconds."""
        deadline = time.monotonic() + limit
        while True:
            found = stored_mails(os.path.join(self.folder, "mail"))
            if len(found) >= expected or time.monotonic() > deadline:
                return found
            time.sleep(0.1)

    def stop(self):
        self.helper.stop()
