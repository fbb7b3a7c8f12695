"""A send or a retry ended at a chosen step, by kill -9 or by SIGTERM, against
a server that stalls at that step: every page is then waiting (surely not
sent) or of unknown delivery (its SEND, or the end of its mail's data, went
out), exactly as the outbox's rules say, and --retry and --retry --all send
each one as often as those rules allow, counted at the server."""
import os
import re
import signal
import socketserver
import subprocess
import threading
import time
import unittest

from host_support import DONE, NOT_DELIVERED, RUN_TIMEOUT, VELQO, HostCase, TapTerminal, linked_pty


class StallingServer:
    """A line server on 127.0.0.1 that greets and answers every line as
    `reply` says (None for no answer), and stops answering at the first
    line that starts with `stall` (b"" for the greeting): it holds that
    connection open, saying nothing more, until it closes. Each connection's
    lines are kept; `stalled` is set once it stalls. `stall` may be changed
    between runs (None: it never stalls)."""

    def __init__(self, greeting, reply, stall=None, data_reply=None):
        self.greeting, self.reply, self.stall, self.data_reply = greeting, reply, stall, data_reply
        self.conversations = []
        self.stalled = threading.Event()
        lock = threading.Lock()
        server = self

        class Handler(socketserver.StreamRequestHandler):
            timeout = RUN_TIMEOUT

            def handle(self):
                lines = []
                with lock:
                    server.conversations.append(lines)
                if server.stall == b"":
                    server.Hold(self)
                    return
                self.wfile.write(server.greeting + b"\r\n")
                in_data = False
                while True:
                    line = self.rfile.readline(65536)
                    if not line:
                        return
                    line = line.rstrip(b"\r\n")
                    lines.append(line)
                    if in_data and line != b".":
                        continue
                    command = b"end of data" if in_data else line
                    in_data = False
                    if server.stall is not None and command.upper().startswith(server.stall):
                        server.Hold(self)
                        return
                    answer = server.reply(command)
                    if answer is None:
                        continue
                    self.wfile.write(answer + b"\r\n")
                    if command.upper() == b"DATA" and answer.startswith(b"354"):
                        in_data = True
                    if command.upper() == b"QUIT":
                        return

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)

    def Hold(self, handler):
        self.stalled.set()
        while handler.rfile.readline(65536):
            pass

    def transactions(self, word):
        """How many transactions for `word` (bytes) reached their last step:
        on SNPP a PAGE of it followed by SEND, on SMTP a RCPT of it followed
        by the end of the data."""
        count = 0
        for lines in self.conversations:
            named = False
            for line in lines:
                if word in line and (line.startswith(b"PAGE ") or line.startswith(b"RCPT ")):
                    named = True
                elif named and (line == b"SEND" or line == b"."):
                    count += 1
                    named = False
        return count

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


def paging_server(stall=None):
    return StallingServer(b"220 stalling paging gateway", lambda line: b"221 bye" if line == b"QUIT" else b"250 OK",
                          stall)


def mail_server(stall=None):
    def reply(line):
        word = line.split(b" ")[0].upper()
        return {b"EHLO": b"250 mail.test", b"HELO": b"250 mail.test", b"DATA": b"354 go ahead",
                b"QUIT": b"221 bye"}.get(word, b"250 OK")
    return StallingServer(b"220 stalling mail server", reply, stall)


class KillCase(HostCase):
    KILL_LIMIT = 20

    def outbox(self):
        run = self.velqo("--outbox", transcript=False)
        self.assertStatus(run, DONE)
        return run.stdout.decode().splitlines()

    def entries(self):
        folder = os.path.join(self.config, "velqo", "outbox")
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".page"))

    def empty_outbox(self):
        for path in self.entries():
            os.remove(path)

    def make_due(self):
        for path in self.entries():
            with open(path, encoding="ascii") as entry:
                text = entry.read()
            with open(path, "w", encoding="ascii") as entry:
                entry.write(re.sub(r"\ndue=\d+\n", "\ndue=%d\n" % (time.time() - 3600), text))

    def ended(self, server, how, *args):
        """velqo with `args`, ended by `how` (a signal) once the server stalls;
        the finished process, its error output read."""
        command = [VELQO, "--plugin", self.module] + list(args)
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=self.env())
        try:
            self.assertTrue(server.stalled.wait(self.KILL_LIMIT), "the run never reached the stall")
            process.send_signal(how)
            out, err = process.communicate(timeout=self.KILL_LIMIT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        server.stalled.clear()
        process.stdout_text, process.stderr_text = out.decode(), err.decode()
        return process

    def assertEndedBy(self, process, how):
        if how == signal.SIGKILL:
            self.assertEqual(process.returncode, -signal.SIGKILL)
        else:
            # The step under way ended, the pages were told, then velqo ended as the signal asked.
            self.assertEqual(process.returncode, 128 + how, process.stderr_text)
            self.assertIn("not delivered", process.stderr_text)


# (the step the server stalls at, whether the page may have arrived once the run ends there)
SNPP_STEPS = [(b"", False), (b"PAGE 1001", False), (b"PAGE 1002", False), (b"MESS", False), (b"SEND", True)]
MAIL_STEPS = [(b"", False), (b"MAIL", False), (b"RCPT", False), (b"DATA", False), (b"END OF DATA", True)]
SIGNALS = [signal.SIGKILL, signal.SIGTERM, signal.SIGINT]


class FirstSendKillTest(KillCase):
    def check(self, server, step, arrived, how, send_args, words):
        with self.subTest(step=step, how=how):
            self.empty_outbox()
            server.stall = step
            first = self.ended(server, how, *send_args)
            self.assertEndedBy(first, how)
            listing = self.outbox()
            self.assertEqual(len(listing), len(words), listing)
            for line in listing:
                if arrived:
                    self.assertRegex(line, r"  unknown  may have arrived \(")
                else:
                    self.assertRegex(line, r"  waiting  not sent ")
            before = [server.transactions(word) for word in words]
            server.stall = None
            # A plain retry: a page that surely did not go goes now (due at
            # once); one that may have arrived is reported, never sent.
            run = self.velqo("--retry")
            sent = [server.transactions(word) - b for word, b in zip(words, before)]
            if arrived:
                self.assertEqual(sent, [0] * len(words))
                if how == signal.SIGKILL:
                    # The run that found them so tells them, once.
                    self.assertStatus(run, NOT_DELIVERED)
                    self.assertIn("its run ended after", run.stderr.decode())
                self.assertStatus(self.velqo("--retry"), DONE)
                self.assertEqual([server.transactions(w) for w in words], before)
                self.assertStatus(self.velqo("--retry", "--all"), DONE)
                sent = [server.transactions(word) - b for word, b in zip(words, before)]
            else:
                self.assertStatus(run, DONE)
            self.assertEqual(sent, [1] * len(words))
            self.assertEqual(self.outbox(), [])

    def test_snpp_ended_at_each_step(self):
        with paging_server() as server:
            args = ["pager:snpp", "-p", "1001,1002", "-s", "127.0.0.1", "--port", str(server.port), "Disk full"]
            for how in SIGNALS:
                for step, arrived in SNPP_STEPS:
                    self.check(server, step, arrived, how, args, [b"1001", b"1002"])

    def test_smtp_ended_at_each_step(self):
        with mail_server() as server:
            args = ["pager:smtp", "-p", "1001", "-s", "127.0.0.1", "--port", str(server.port), "-g", "gate.example",
                    "--mode", "2", "-f", "ops@example.org", "Disk full"]
            for how in SIGNALS:
                for step, arrived in MAIL_STEPS:
                    self.check(server, step, arrived, how, args, [b"1001@gate.example"])


class LiveRunTest(KillCase):
    def test_a_timers_retry_during_a_slow_send_leaves_its_pages_alone(self):
        with paging_server(stall=b"SEND") as server:
            process = subprocess.Popen(
                [VELQO, "--plugin", self.module, "pager:snpp", "-p", "1001", "-s", "127.0.0.1", "--port",
                 str(server.port), "Disk full"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, env=self.env())
            try:
                self.assertTrue(server.stalled.wait(self.KILL_LIMIT))
                connections = len(server.conversations)
                # The send lives: its page is being sent, and no other run takes it.
                self.assertRegex(self.outbox()[0], r"  tries 0  in-flight  being sent$")
                self.assertStatus(self.velqo("--retry", "--all"), DONE)
                self.assertEqual(len(server.conversations), connections)
                self.assertRegex(self.outbox()[0], r"  in-flight  being sent$")
                process.kill()
                process.communicate(timeout=self.KILL_LIMIT)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            # Its run is over: its SEND went, so the page may have arrived.
            self.assertRegex(self.outbox()[0], r"  unknown  may have arrived \(its run ended after SEND\)$")


class RetryKillTest(KillCase):
    """A page that waited (its server was down when it was first sent) taken
    by a --retry that ends at a chosen step."""

    def waiting(self, send_args, port):
        """A page kept by a send to a server that was down, now due and
        meant for the server on `port`."""
        self.empty_outbox()
        with paging_server() as down:
            down_port = down.port
        self.assertStatus(self.velqo(*send_args, "--port", str(down_port), "Disk full"), NOT_DELIVERED)
        self.make_due()
        for path in self.entries():
            with open(path, encoding="ascii") as entry:
                text = entry.read()
            with open(path, "w", encoding="ascii") as entry:
                entry.write(text.replace("\nvalue.port=%d\n" % down_port, "\nvalue.port=%d\n" % port))

    def check(self, server, step, arrived, how, send_args, word):
        with self.subTest(step=step, how=how):
            self.waiting(send_args, server.port)
            server.stall = step
            self.assertEndedBy(self.ended(server, how, "--retry"), how)
            # A SEND (the end of the data) that the server took in before it stalled counts as sent.
            before = server.transactions(word)
            listing = self.outbox()
            self.assertEqual(len(listing), 1, listing)
            # Cut before its SEND (or the end of its data), the page waits as
            # it did, due, its tries as they were; after, it may have arrived.
            self.assertRegex(listing[0], r"  tries 2  unknown  may have arrived \(" if arrived
                             else r"  tries 1  waiting  not sent \(no connection\)$")
            server.stall = None
            run = self.velqo("--retry")
            if arrived:
                self.assertEqual(server.transactions(word), before)
                self.assertStatus(self.velqo("--retry", "--all"), DONE)
            else:
                self.assertStatus(run, DONE)
            self.assertEqual(server.transactions(word), before + 1)
            self.assertEqual(self.outbox(), [])

    def test_snpp_retry_ended_at_each_step(self):
        with paging_server() as server:
            for how in SIGNALS:
                for step, arrived in SNPP_STEPS:
                    if step != b"PAGE 1002":
                        self.check(server, step, arrived, how, ["pager:snpp", "-p", "1001", "-s", "127.0.0.1"],
                                   b"1001")

    def test_smtp_retry_ended_at_each_step(self):
        with mail_server() as server:
            for how in SIGNALS:
                for step, arrived in MAIL_STEPS:
                    self.check(server, step, arrived, how,
                               ["pager:smtp", "-p", "1001", "-s", "127.0.0.1", "-g", "gate.example", "--mode", "2",
                                "-f", "ops@example.org"], b"1001@gate.example")


class TapKillTest(KillCase):
    """A TAP page whose last block reached the terminal, which never answered
    it: ended then, by kill -9 or SIGTERM, the page may have arrived."""

    def test_a_page_ended_after_its_last_block_may_have_arrived(self):
        for how in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(how=how):
                self.empty_outbox()
                terminal = TapTerminal(linked_pty(self, 7), block_replies=["silence"])
                process = subprocess.Popen(
                    [VELQO, "--plugin", self.module, "pager:tap", "-p", "1001", "--phone", "5551234", "--com", "7",
                     "Disk full"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=self.env())
                try:
                    deadline = time.monotonic() + self.KILL_LIMIT
                    while not terminal.blocks and time.monotonic() < deadline:
                        time.sleep(0.02)
                    self.assertEqual(len(terminal.blocks), 1, "the page's block never came")
                    process.send_signal(how)
                    out, err = process.communicate(timeout=self.KILL_LIMIT)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    terminal.finish()
                process.stderr_text = err.decode()
                self.assertEndedBy(process, how)
                [line] = self.outbox()
                self.assertRegex(line, r"^TAP 1001  .*  unknown  may have arrived \(")
                # Never sent again unasked; once when asked.
                again = TapTerminal(linked_pty(self, 7))
                self.velqo("--retry")
                self.assertEqual(again.finish().pages, [])
                again = TapTerminal(linked_pty(self, 7))
                self.assertStatus(self.velqo("--retry", "--all"), DONE)
                self.assertEqual(again.finish().pages, [(b"1001", b"Disk full")])
                self.assertEqual(self.outbox(), [])


class WctpKillTest(KillCase):
    """A WCTP page ended before its document went (the carrier never
    completes the TLS handshake) and after (the carrier took the whole
    document and never answers), by kill -9 and by SIGTERM."""

    def test_a_page_ended_before_and_after_its_document(self):
        from wctp_runs_test import Carrier
        with Carrier(os.path.join(self.root, "carrier")) as carrier:
            for how in (signal.SIGKILL, signal.SIGTERM):
                for path, port, arrived in (("/ok", "stall", False), ("/silent", "https", True)):
                    with self.subTest(how=how, path=path):
                        self.empty_outbox()
                        before = len(carrier.requests())
                        process = subprocess.Popen(
                            [VELQO, "--plugin", self.module, "pager:wctp", "-u", carrier.url(path, port), "-p", "1001",
                             "-f", "noc@example.net", "--ca-file", carrier.trusted, "Disk full"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env())
                        try:
                            # The document arrived whole, or the connection waits for a handshake that never comes.
                            deadline = time.monotonic() + (self.KILL_LIMIT if arrived else 1)
                            while len(carrier.requests()) == before and time.monotonic() < deadline:
                                time.sleep(0.02)
                            self.assertEqual(len(carrier.requests()), before + (1 if arrived else 0))
                            process.send_signal(how)
                            out, err = process.communicate(timeout=self.KILL_LIMIT)
                        finally:
                            if process.poll() is None:
                                process.kill()
                                process.wait()
                        process.stderr_text = err.decode()
                        self.assertEndedBy(process, how)
                        [line] = self.outbox()
                        self.assertRegex(line, r"  unknown  may have arrived \(" if arrived else r"  waiting  not sent ")
                        # Sent again to a carrier that answers: only when asked, when it may have arrived.
                        for entry in self.entries():
                            with open(entry, encoding="ascii") as kept:
                                text = kept.read()
                            text = re.sub(r"\nvalue\.url=[^\n]*\n", "\nvalue.url=%s\n" % carrier.url("/ok"), text)
                            with open(entry, "w", encoding="ascii") as kept:
                                kept.write(text)
                        before = len(carrier.requests())
                        self.velqo("--retry")
                        self.assertEqual(len(carrier.requests()) - before, 0 if arrived else 1)
                        self.velqo("--retry", "--all")
                        self.assertEqual(len(carrier.requests()) - before, 1)
                        self.assertEqual(self.outbox(), [])


if __name__ == "__main__":
    unittest.main()
