"""velqo serve, the paging gateway, with real clients on loopback: HylaFAX's
sendpage, curl, and Prometheus Alertmanager (each started here with its own
folders, never a system service), paging through it to a loopback SNPP
server and to a TAP terminal on a pseudo-terminal. Each test starts its own
gateway on free ports and stops it by its pid."""
import json
import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from host_support import HostCase, PagingServer, TapTerminal, linked_pty

SENDPAGE = shutil.which("sendpage")
CURL = shutil.which("curl")
ALERTMANAGER = shutil.which("prometheus-alertmanager")
WAIT_S = 20


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def until(check, limit=WAIT_S, step=0.05):
    """The first true value of check(), tried for `limit` seconds; else None."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(step)
    return None


class Gateway:
    """A velqo serve of the test's own: started on a configuration, stopped by its pid."""

    def __init__(self, case, config_text):
        self.case = case
        self.path = os.path.join(case.root, "gateway.toml")
        self.write(config_text)
        self.errors_path = os.path.join(case.root, "serve-%d.log" % time.monotonic_ns())
        self.process = None

    def write(self, text):
        with open(self.path, "w", encoding="utf-8") as out:
            out.write(text)

    def start(self, largest_file=None):
        """Starts it; with `largest_file`, no file it writes may grow past so
        many bytes, as on a disk that is full (raised again with room())."""
        self.errors_path = os.path.join(self.case.root, "serve-%d.log" % time.monotonic_ns())
        self.errors = open(self.errors_path, "wb")
        self.case.addCleanup(self.errors.close)

        def full_disk():
            if largest_file is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (largest_file, resource.RLIM_INFINITY))

        self.process = subprocess.Popen([self.case.velqo_bin, "serve", "--plugin", self.case.module, "--config",
                                         self.path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.errors, env=self.case.env(), preexec_fn=full_disk)
        self.case.addCleanup(self.kill)
        if not until(lambda: "taking pages" in self.log() or self.process.poll() is not None):
            self.case.fail("the gateway did not start: " + self.log())
        if self.process.poll() is not None:
            self.case.fail("the gateway ended: " + self.log())
        return self

    def room(self):
        resource.prlimit(self.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    def log(self):
        with open(self.errors_path, "rb") as text:
            return text.read().decode(errors="replace")

    def stop(self):
        """SIGTERM: the exit status, which must come within 10 s."""
        self.process.send_signal(signal.SIGTERM)
        started = time.monotonic()
        status = self.process.wait(15)
        self.case.assertLess(time.monotonic() - started, 10.0, self.log())
        return status

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)


class GatewayCase(HostCase):
    def setUp(self):
        super().setUp()
        from host_support import VELQO
        self.velqo_bin = VELQO
        self.snpp_port, self.http_port = free_port(), free_port()
        self.base = "http://127.0.0.1:%d" % self.http_port
        self.outbox = os.path.join(self.config, "velqo", "gateway-outbox")

    def config_text(self, server_port, anonymous=True, limits="", rules=None):
        rules = rules if rules is not None else (
            '[[rule]]\nprefix = "10"\nroute = "snpp"\nserver = "127.0.0.1"\nport = %d\nwait = 5\n' % server_port)
        return ('[snpp]\nlisten = "127.0.0.1:%d"\n[http]\nlisten = "127.0.0.1:%d"\n[access]\nanonymous = %s\n'
                '[limits]\n%s\n[state]\nfolder = "%s"\n%s' % (
                    self.snpp_port, self.http_port, "true" if anonymous else "false", limits,
                    os.path.join(self.root, "gateway-state"), rules))

    def gateway(self, text):
        return Gateway(self, text)

    def curl(self, *args, body=None):
        """(status, parsed JSON or text) of one request."""
        command = [CURL, "-s", "-m", "15", "-w", "\n%{http_code}"] + list(args)
        done = subprocess.run(command, input=body, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        text, _, status = done.stdout.decode(errors="replace").rpartition("\n")
        try:
            parsed = json.loads(text)
        except ValueError:
            parsed = text
        return int(status or 0), parsed

    def post_page(self, to, text, token=None, **more):
        headers = ["-H", "Authorization: Bearer " + token] if token else []
        body = json.dumps(dict(to=to, text=text, **more)).encode()
        return self.curl(*headers, "--data-binary", "@-", self.base + "/v1/pages", body=body)

    def state_of(self, page_id, token=None):
        headers = ["-H", "Authorization: Bearer " + token] if token else []
        return self.curl(*headers, self.base + "/v1/pages/" + page_id)[1]

    def outbox_files(self):
        names = os.listdir(self.outbox) if os.path.isdir(self.outbox) else []
        return sorted(name for name in names if not name.startswith("."))

    @staticmethod
    def messages(server):
        """The text each page that reached `server` went with, as the SNPP
        route writes it (the preamble and signature around it blank): a MESS
        line serves the PAGEs before it, as pages of one message share a
        transaction."""
        texts = []
        for conversation in server.conversations:
            pages = 0
            for line in conversation:
                if line.startswith(b"PAGE "):
                    pages += 1
                elif line.startswith(b"MESS "):
                    texts += [line[5:].strip()] * pages
                    pages = 0
        return texts

    def snpp_session(self, lines):
        """The replies of a raw SNPP client that sends `lines` one by one."""
        with socket.create_connection(("127.0.0.1", self.snpp_port), timeout=10) as client:
            reader = client.makefile("rb")
            replies = [reader.readline().decode().rstrip("\r\n")]
            for line in lines:
                client.sendall(line + b"\r\n")
                reply = reader.readline().decode().rstrip("\r\n")
                replies.append(reply)
                while reply[3:4] == "-" or (reply.startswith("214")):
                    reply = reader.readline().decode().rstrip("\r\n")
                    replies.append(reply)
            return replies


@unittest.skipUnless(CURL, "curl is not installed")
class CheckTest(GatewayCase):
    def test_check_says_what_is_wrong(self):
        gateway = self.gateway(self.config_text(444))
        done = self.velqo_run("serve", "--check", "--config", gateway.path)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("good; 1 rule(s)", done.stderr.decode())
        gateway.write('[http]\nlisten = "192.0.2.1:80"\n[[rule]]\nids = "1"\nroute = "fax"\n')
        done = self.velqo_run("serve", "--check", "--config", gateway.path)
        self.assertEqual(done.returncode, 2)
        errors = done.stderr.decode()
        self.assertIn(gateway.path + ":5: rule 1: \"fax\" is no route", errors)
        self.assertIn("off loopback: it needs certificate and key", errors)
        # A gateway does not start on it.
        done = self.velqo_run("serve", "--config", gateway.path)
        self.assertEqual(done.returncode, 2)
        done = self.velqo_run("serve", "--check", "--config", os.path.join(self.root, "none.toml"))
        self.assertEqual(done.returncode, 2)

    def test_an_unsafe_state_folder_is_refused(self):
        open_to_all = os.path.join(self.root, "open")
        os.makedirs(open_to_all)
        os.chmod(open_to_all, 0o777)
        link = os.path.join(self.root, "link")
        private = os.path.join(self.root, "private")
        os.makedirs(private, mode=0o700)
        os.symlink(private, link)
        for folder in (open_to_all, link):
            gateway = self.gateway(self.config_text(9).replace(os.path.join(self.root, "gateway-state"), folder))
            done = self.velqo_run("serve", "--config", gateway.path)
            self.assertEqual(done.returncode, 1, folder)
            self.assertIn("state folder " + folder + " is refused", done.stderr.decode())

    def test_tokens_and_logins_are_sealed(self):
        first = self.velqo_run("serve", "--add-token", "alerts")
        self.assertEqual(first.returncode, 0, first.stderr)
        token = first.stdout.decode().strip()
        self.assertRegex(token, r"^alerts\.[0-9a-f]{64}$")
        again = self.velqo_run("serve", "--add-token", "alerts").stdout.decode().strip()
        self.assertNotEqual(token, again)
        login = self.velqo_run("serve", "--add-login", "ops", stdin_text="a long password\n")
        self.assertEqual(login.returncode, 0, login.stderr)
        for bad in (["--add-token", "no.dots"], ["--add-token", "a b"], ["--add-login", "../x"]):
            self.assertEqual(self.velqo_run("serve", *bad, stdin_text="pw\n").returncode, 2, bad)
        self.assertEqual(self.velqo_run("serve", "--add-login", "ops2", stdin_text="").returncode, 2)
        # Nothing of them in the clear.
        key = os.path.join(self.config, "velqo", "Software", "Far", "Plugins", "Velqo", "Gateway")
        for name in os.listdir(key):
            with open(os.path.join(key, name), "rb") as value:
                data = value.read()
            self.assertTrue(data.startswith(b"REG_BINARY hex:"), name)
            for secret in (again.split(".")[1].encode(), b"a long password"):
                self.assertNotIn(secret, data)

    def velqo_run(self, *args, stdin_text=""):
        return subprocess.run([self.velqo_bin] + list(args), input=stdin_text.encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.env(), timeout=30)


@unittest.skipUnless(SENDPAGE, "hylafax-client is not installed")
class SnppClientsTest(GatewayCase):
    def test_sendpage_pages_through_the_gateway(self):
        with PagingServer() as server:
            gateway = self.gateway(self.config_text(server.port)).start()
            done = subprocess.run([SENDPAGE, "-h", "127.0.0.1:%d" % self.snpp_port, "-p", "1001", "-p", "1002",
                                   "Disk full on db1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=self.env(), timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(until(lambda: server.paged(b"1001") and server.paged(b"1002")), gateway.log())
            self.assertEqual(self.messages(server), [b"Disk full on db1"] * 2)
            # Its text by DATA, lines ended by LF alone, from the standard input.
            done = subprocess.run([SENDPAGE, "-q", "-h", "127.0.0.1:%d" % self.snpp_port, "-p", "1003"],
                                  input=b"line one\nline two\n", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=self.env(), timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(until(lambda: server.paged(b"1003")), gateway.log())
            self.assertTrue(until(lambda: not self.outbox_files()), self.outbox_files())
            self.assertEqual((server.paged(b"1001"), server.paged(b"1002"), server.paged(b"1003")), (1, 1, 1))
            self.assertEqual(gateway.stop(), 0)

    def test_the_protocol_refuses_what_it_must(self):
        with PagingServer() as server:
            self.gateway(self.config_text(server.port, anonymous=False)).start()
            login = subprocess.run([self.velqo_bin, "serve", "--add-login", "ops"], input=b"s3cret\n",
                                   env=self.env(), timeout=30)
            self.assertEqual(login.returncode, 0)
            replies = self.snpp_session([b"PAGE 1001", b"LOGI ops wrong", b"LOGI ops", b"LOGI ops s3cret",
                                         b"PAGE 2001", b"PAGE 1001", b"SITE JQUEUE yes", b"MESS " + b"x" * 600,
                                         b"SEND", b"QUIT"])
            codes = [reply[:3] for reply in replies]
            self.assertEqual(codes, ["220", "550", "550", "550", "250", "550", "250", "500", "250", "550", "221"])
            # The text the route cannot take was refused at SEND: nothing kept, nothing sent.
            self.assertEqual(self.outbox_files(), [])
            time.sleep(0.5)
            self.assertEqual(server.paged(b"1001"), 0)


@unittest.skipUnless(SENDPAGE, "hylafax-client is not installed")
class TapTerminalTest(GatewayCase):
    def test_sendpage_pages_a_tap_terminal(self):
        rules = '[[rule]]\npattern = "2*"\nroute = "tap"\ncom = 7\nphone = "5551234"\n'
        with TapTerminal(linked_pty(self, 7)) as terminal:
            gateway = self.gateway(self.config_text(0, rules=rules)).start()
            done = subprocess.run([SENDPAGE, "-h", "127.0.0.1:%d" % self.snpp_port, "-p", "2001", "-p", "2002",
                                   "Disk full"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env(),
                                  timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(until(lambda: len(terminal.pages) == 2), gateway.log())
            self.assertEqual(self.outbox_files(), [])
            self.assertEqual(gateway.stop(), 0)
        # One call for both pages.
        self.assertEqual(terminal.pages, [(b"2001", b"Disk full"), (b"2002", b"Disk full")])


@unittest.skipUnless(CURL, "curl is not installed")
class HttpApiTest(GatewayCase):
    def test_a_page_and_its_state_until_accepted(self):
        with PagingServer() as server:
            gateway = self.gateway(self.config_text(server.port, anonymous=False)).start()
            token = subprocess.run([self.velqo_bin, "serve", "--add-token", "ci"], stdout=subprocess.PIPE,
                                   env=self.env(), timeout=30).stdout.decode().strip()
            status, answer = self.post_page(["1001", "1002"], "Disk full on db1", token=token, subject="db1")
            self.assertEqual(status, 202, answer)
            pages = answer["pages"]
            self.assertEqual([(page["to"], page["state"]) for page in pages], [("1001", "queued"), ("1002", "queued")])
            for page in pages:
                state = until(lambda: (lambda s: s if s.get("state") == "accepted" else None)(
                    self.state_of(page["id"], token)))
                self.assertTrue(state, gateway.log())
                self.assertEqual((state["to"], state["route"], state["tries"]), (page["to"], "snpp", 1))
                self.assertRegex(state["updated"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertIn(b"SUBJ db1", [line for c in server.conversations for line in c])
            self.assertEqual(self.curl("-H", "Authorization: Bearer " + token, self.base + "/v1/pages/0000")[0], 404)
            metrics = self.curl(self.base + "/metrics")[1]
            self.assertIn('velqo_gateway_pages_taken_total{route="snpp"} 2', metrics)
            self.assertIn('velqo_gateway_pages_delivered_total{route="snpp"} 2', metrics)
            self.assertEqual(self.curl(self.base + "/healthz")[0], 200)
            self.assertEqual(gateway.stop(), 0)

    def test_bad_requests_are_refused_and_nothing_is_kept(self):
        with PagingServer() as server:
            gateway = self.gateway(self.config_text(server.port, anonymous=False,
                                                    limits="pages_per_minute = 3\nrequest_seconds = 2\n")).start()
            token = subprocess.run([self.velqo_bin, "serve", "--add-token", "ci"], stdout=subprocess.PIPE,
                                   env=self.env(), timeout=30).stdout.decode().strip()
            auth = ["-H", "Authorization: Bearer " + token]
            url = self.base + "/v1/pages"
            cases = [
                ("malformed JSON", auth + ["--data-binary", '{"to": ["1001"], "text": "x"'], 400),
                ("no to", auth + ["--data-binary", '{"text": "x"}'], 400),
                ("an unknown route", auth + ["--data-binary", '{"to": ["1001"], "text": "x", "route": "fax"}'], 422),
                ("an id no rule serves", auth + ["--data-binary", '{"to": ["1001", "2001"], "text": "x"}'], 422),
                ("a route no rule has for the id",
                 auth + ["--data-binary", '{"to": ["1001"], "text": "x", "route": "wctp"}'], 422),
                ("a text longer than the route takes",
                 auth + ["--data-binary", json.dumps({"to": ["1001"], "text": "x" * 512})], 422),
                ("no token", ["--data-binary", '{"to": ["1001"], "text": "x"}'], 401),
                ("a wrong token", ["-H", "Authorization: Bearer ci." + "0" * 64, "--data-binary",
                                   '{"to": ["1001"], "text": "x"}'], 401),
                ("a token of no name", ["-H", "Authorization: Bearer nobody", "--data-binary",
                                        '{"to": ["1001"], "text": "x"}'], 401),
            ]
            for name, args, want in cases:
                status, answer = self.curl(*args, url)
                self.assertEqual(status, want, name)
                self.assertIn("error", answer, name)
            # 100 MB: refused as it begins.
            status, _ = self.curl(*auth, "--data-binary", "@-", url, body=b"x" * (100 * 1024 * 1024))
            self.assertEqual(status, 413)
            self.assertEqual(self.outbox_files(), [])
            self.assertEqual(server.paged(b"1001"), 0)
            # The caller's limit: the request that goes past it is refused whole.
            self.assertEqual(self.post_page(["1001", "1002"], "one", token=token)[0], 202)
            self.assertEqual(self.post_page(["1003", "1004"], "two", token=token)[0], 429)
            self.assertTrue(until(lambda: server.paged(b"1002")))
            time.sleep(0.3)
            self.assertEqual(server.paged(b"1003"), 0)
            self.assertIn('velqo_gateway_requests_refused_total{reason="rate"} 1', self.curl(self.base + "/metrics")[1])
            self.assertEqual(gateway.stop(), 0)

    def test_https_with_the_configured_certificate(self):
        cert, key = os.path.join(self.root, "cert.pem"), os.path.join(self.root, "key.pem")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                               cert], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        if made.returncode != 0:
            self.skipTest("openssl could not make a certificate")
        with PagingServer() as server:
            text = self.config_text(server.port).replace(
                '[http]\nlisten = "127.0.0.1:%d"\n' % self.http_port,
                '[http]\nlisten = "127.0.0.1:%d"\ncertificate = "%s"\nkey = "%s"\n' % (self.http_port, cert, key))
            gateway = self.gateway(text).start()
            url = "https://127.0.0.1:%d/v1/pages" % self.http_port
            status, answer = self.curl("--cacert", cert, "--data-binary", '{"to": "1001", "text": "over TLS"}', url)
            self.assertEqual(status, 202, answer)
            self.assertTrue(until(lambda: server.paged(b"1001")), gateway.log())
            # Nothing in clear on it.
            self.assertEqual(self.curl("http://127.0.0.1:%d/healthz" % self.http_port)[0], 0)
            self.assertEqual(gateway.stop(), 0)

    def test_slow_and_idle_connections_are_closed_and_it_goes_on_serving(self):
        gateway = self.gateway(self.config_text(9, limits="connections = 50\nrequest_seconds = 2\n")).start()
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 20000), hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        # A body that drips a byte a second is cut off within its time.
        drip = socket.create_connection(("127.0.0.1", self.http_port))
        drip.sendall(b"POST /v1/pages HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n{")
        started = time.monotonic()
        closed = None
        for _ in range(10):
            try:
                drip.sendall(b" ")
                drip.settimeout(1)
                if drip.recv(100) == b"":
                    closed = time.monotonic() - started
                    break
            except socket.timeout:
                continue
            except OSError:
                closed = time.monotonic() - started
                break
        drip.close()
        self.assertIsNotNone(closed)
        self.assertLess(closed, 4)
        # 10,000 connections opened and left idle on each listener.
        for port in (self.http_port, self.snpp_port):
            idle = []
            for _ in range(10000):
                try:
                    idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
                except OSError:
                    break
            self.assertGreater(len(idle), 1000)
            if port == self.http_port:
                # Past the limit each is closed at once; the rest go once their time is up.
                self.assertTrue(until(lambda: self.curl(self.base + "/healthz")[0] == 200, 8))
            for one in idle:
                one.close()
        self.assertEqual(self.snpp_session([b"QUIT"])[0][:3], "220")
        self.assertEqual(self.curl(self.base + "/healthz")[0], 200)
        self.assertEqual(gateway.stop(), 0)


@unittest.skipUnless(CURL, "curl is not installed")
class FullDiskTest(GatewayCase):
    def test_nothing_is_acknowledged_that_is_not_on_the_disk(self):
        with PagingServer() as server:
            # Room for the journal's first lines, none for an outbox entry.
            gateway = self.gateway(self.config_text(server.port)).start(largest_file=300)
            status, answer = self.post_page(["1001"], "Disk full on db1")
            self.assertEqual(status, 503, answer)
            self.assertIn("error", answer)
            self.assertEqual(self.snpp_session([b"PAGE 1002", b"MESS Disk full", b"SEND"])[-1][:3], "554")
            self.assertEqual(self.outbox_files(), [])
            # Room again: it takes pages as before, and only those.
            gateway.room()
            status, answer = self.post_page(["1003"], "Disk full on db1")
            self.assertEqual(status, 202, answer)
            self.assertTrue(until(lambda: server.paged(b"1003")), gateway.log())
            time.sleep(0.5)
            self.assertEqual((server.paged(b"1001"), server.paged(b"1002")), (0, 0))
            self.assertEqual(gateway.stop(), 0)


@unittest.skipUnless(ALERTMANAGER and CURL, "prometheus-alertmanager or curl is not installed")
class AlertmanagerTest(GatewayCase):
    def test_an_alert_becomes_one_page_per_id(self):
        with PagingServer() as server:
            template = '[alertmanager]\ntemplate = "[{{status}}] {{commonLabels.alertname}}: ' \
                       '{{commonAnnotations.summary}} ({{alerts.firing}})"\n'
            gateway = self.gateway(self.config_text(server.port) + template).start()
            folder = os.path.join(self.root, "alertmanager")
            os.makedirs(os.path.join(folder, "data"))
            port, cluster = free_port(), free_port()
            with open(os.path.join(folder, "alertmanager.yml"), "w", encoding="utf-8") as config:
                config.write(
                    "route:\n  receiver: pagers\n  group_by: ['alertname']\n  group_wait: 0s\n"
                    "  group_interval: 5m\n  repeat_interval: 1h\n"
                    "receivers:\n  - name: pagers\n    webhook_configs:\n"
                    "      - url: '%s/v1/alertmanager?to=1001,1002'\n        send_resolved: true\n" % self.base)
            manager = subprocess.Popen(
                [ALERTMANAGER, "--config.file=" + os.path.join(folder, "alertmanager.yml"),
                 "--storage.path=" + os.path.join(folder, "data"), "--web.listen-address=127.0.0.1:%d" % port,
                 "--cluster.listen-address=127.0.0.1:%d" % cluster, "--cluster.advertise-address=127.0.0.1:%d" % cluster,
                 "--log.level=warn"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env())
            self.addCleanup(lambda: (manager.kill(), manager.wait(10)))
            api = "http://127.0.0.1:%d/api/v2/alerts" % port
            alert = [{"labels": {"alertname": "DiskFull", "host": "db1"},
                      "annotations": {"summary": "Disk full on db1"}}]
            self.assertTrue(until(lambda: self.curl("-H", "Content-Type: application/json", "--data-binary", "@-",
                                                    api, body=json.dumps(alert).encode())[0] == 200))
            self.assertTrue(until(lambda: server.paged(b"1001") and server.paged(b"1002"), 30), gateway.log())
            self.assertEqual(self.messages(server), [b"[firing] DiskFull: Disk full on db1 (1)"] * 2)
            time.sleep(1.5)
            self.assertEqual((server.paged(b"1001"), server.paged(b"1002")), (1, 1))
            self.assertEqual(gateway.stop(), 0)


@unittest.skipUnless(CURL, "curl is not installed")
class KillTest(GatewayCase):
    def test_pages_acknowledged_before_a_kill_are_delivered_once(self):
        # A server that does not greet yet: the first delivery is under way
        # when the gateway is killed, before any SEND could go; the pages
        # taken meanwhile wait for it.
        server = StallingServer()
        self.addCleanup(server.close)
        gateway = self.gateway(self.config_text(server.port)).start()
        ids = []
        for n in range(5):
            status, answer = self.post_page(["100%d" % n], "Disk full %d" % n)
            self.assertEqual(status, 202)
            ids.append(answer["pages"][0]["id"])
        self.assertTrue(until(lambda: server.connections), gateway.log())
        gateway.process.kill()
        gateway.process.wait(10)
        # The server answers now; the gateway, started again, delivers each
        # page once.
        server.answer()
        gateway.start()
        for page in ids:
            self.assertTrue(until(lambda: self.state_of(page).get("state") == "accepted"), gateway.log())
        time.sleep(1)
        self.assertEqual(sorted(page for c in server.conversations for page in c),
                         [b"PAGE 100%d" % n for n in range(5)])
        self.assertEqual(self.outbox_files(), [])
        self.assertEqual(gateway.stop(), 0)


    def test_a_page_whose_send_may_have_gone_is_never_sent_again_unasked(self):
        server = StallingServer(stall_at=b"SEND")
        self.addCleanup(server.close)
        gateway = self.gateway(self.config_text(server.port)).start()
        status, answer = self.post_page(["1001"], "Disk full")
        self.assertEqual(status, 202)
        page = answer["pages"][0]["id"]
        self.assertTrue(until(lambda: server.stalled), gateway.log())
        gateway.process.kill()
        gateway.process.wait(10)
        gateway.start()
        state = until(lambda: (lambda s: s if s.get("state") == "unknown" else None)(self.state_of(page)))
        self.assertTrue(state, gateway.log())
        time.sleep(1.5)
        self.assertEqual([c for c in server.conversations if c], [[b"PAGE 1001"]])
        self.assertEqual(gateway.stop(), 0)


@unittest.skipUnless(CURL, "curl is not installed")
class SignalsTest(GatewayCase):
    def test_sigterm_during_a_delivery_keeps_the_page_and_exits_within_its_time(self):
        slow = StallingServer()
        self.addCleanup(slow.close)
        gateway = self.gateway(self.config_text(slow.port)).start()
        status, answer = self.post_page(["1001"], "Disk full")
        self.assertEqual(status, 202)
        self.assertTrue(until(lambda: slow.connections), gateway.log())
        self.assertEqual(gateway.stop(), 0)
        self.assertEqual(len(self.outbox_files()), 1)

    def test_sighup_takes_a_good_configuration_and_keeps_the_old_for_a_bad_one(self):
        with PagingServer() as server:
            gateway = self.gateway(self.config_text(server.port)).start()
            gateway.write("[[rule]]\nroute = \"nothing\"\n")
            gateway.process.send_signal(signal.SIGHUP)
            self.assertTrue(until(lambda: "the old one stays" in gateway.log()))
            self.assertEqual(self.post_page(["1001"], "still routed")[0], 202)
            gateway.write(self.config_text(server.port, rules=(
                '[[rule]]\nprefix = "30"\nroute = "snpp"\nserver = "127.0.0.1"\nport = %d\n' % server.port)))
            gateway.process.send_signal(signal.SIGHUP)
            self.assertTrue(until(lambda: "the new configuration is in use" in gateway.log()))
            self.assertEqual(self.post_page(["1001"], "no longer routed")[0], 422)
            self.assertEqual(self.post_page(["3001"], "routed now")[0], 202)
            self.assertTrue(until(lambda: server.paged(b"3001")))
            self.assertEqual(gateway.stop(), 0)


class StallingServer:
    """An SNPP server on loopback that takes connections and never greets,
    until answer(): from then on it serves new ones at once (greeting, 250
    to everything), keeping the PAGE lines of each. With `stall_at` it
    serves from the start and answers nothing from that command on."""

    def __init__(self, stall_at=None):
        self.stall_at = stall_at
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.connections = []
        self.answering = stall_at is not None
        self.conversations = []  # the PAGE lines of each connection served
        self.stalled = False
        self.thread = threading.Thread(target=self.accept, daemon=True)
        self.thread.start()

    def answer(self):
        self.answering = True

    def accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections.append(connection)
            if self.answering:
                threading.Thread(target=self.serve, args=(connection,), daemon=True).start()

    def serve(self, connection):
        pages = []
        self.conversations.append(pages)
        try:
            reader = connection.makefile("rb")
            connection.sendall(b"220 ready\r\n")
            for line in reader:
                if line.startswith(b"PAGE "):
                    pages.append(line.strip())
                if self.stall_at and line.upper().startswith(self.stall_at):
                    self.stalled = True
                    continue
                connection.sendall(b"221 bye\r\n" if line.upper().startswith(b"QUIT") else b"250 OK\r\n")
        except OSError:
            pass

    def close(self):
        self.socket.close()
        for connection in self.connections:
            connection.close()


if __name__ == "__main__":
    unittest.main()
