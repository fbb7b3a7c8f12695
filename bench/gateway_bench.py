#!/usr/bin/python3
"""The paging gateway on loopback, side by side with hfaxd and its scheduler
where the same thing can be asked of both.

    bench/gateway_bench.py [--velqo build/velqo] [--pages 2000]

Starts `velqo serve` (rate limit off, anonymous loopback callers, its
folders in a temporary one) delivering to an SNPP server of this script's
that answers at once, and hfaxd with faxq on a spool of its own
(tests/support/hfaxd_peer.py; only as root). Prints, for each:

  - HTTP pages acknowledged per second, each one synced to the outbox first
    (8 callers on keep-alive connections; --callers), and the 99th percentile of the
    time to the acknowledgement;
  - one `sendpage -q` after another, and 100 of them at once;
  - 100 SNPP clients at once, one page each;
  - the peak resident memory of the server (hfaxd: with the servers it
    forked and faxq);
  - the time from the acknowledgement to the page at the SNPP server.

Every loop is bounded; everything it started is stopped by its pid and its
folders removed.
"""
import argparse
import http.client
import json
import os
import shutil
import signal
import socket
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SENDPAGE = shutil.which("sendpage")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def peak_kib(pids):
    """The sum of the peak resident memory (VmHWM) of the processes."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def group_pids(pgid):
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.getpgid(int(name)) == pgid:
                    pids.append(int(name))
            except OSError:
                pass
    return pids


class InstantServer:
    """An SNPP server that answers every line at once, noting when each SEND came."""

    def __init__(self):
        server = self
        self.sends = []
        self.lock = threading.Lock()

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                try:
                    self.converse()
                except OSError:
                    pass

            def converse(self):
                self.wfile.write(b"220 ready\r\n")
                for line in self.rfile:
                    word = line[:4].upper()
                    if word == b"QUIT":
                        self.wfile.write(b"221 bye\r\n")
                        return
                    if word == b"SEND":
                        with server.lock:
                            server.sends.append(time.monotonic())
                    self.wfile.write(b"250 OK\r\n")
                    self.wfile.flush()

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def count(self):
        with self.lock:
            return len(self.sends)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def sendpage_runs(port, count, parallel):
    """Seconds for `count` runs of sendpage -q, `parallel` at a time."""
    started = time.monotonic()
    running = []
    done = 0
    env = dict(os.environ)
    while done < count:
        while len(running) < parallel and done + len(running) < count:
            running.append(subprocess.Popen([SENDPAGE, "-q", "-h", "127.0.0.1:%d" % port, "-p", "1001",
                                             "Disk full on db1"], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, env=env))
        running.pop(0).wait(60)
        done += 1
    return time.monotonic() - started


def snpp_clients(port, count):
    """Seconds for `count` raw SNPP clients at once, each a whole page; and how many got 250."""
    accepted = []
    barrier = threading.Barrier(count)

    def client():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
                reader = sock.makefile("rb")
                reader.readline()
                barrier.wait(30)
                # As sendpage -q asks: queue it and answer at once (velqo serve
                # has no SITE and pages on; hfaxd answers SEND only once its
                # page has gone out otherwise).
                for line in (b"LOGI bench", b"SITE JQUEUE yes", b"PAGE 1001", b"MESS Disk full on db1", b"SEND",
                             b"QUIT"):
                    sock.sendall(line + b"\r\n")
                    reply = reader.readline()
                    if line == b"SEND" and reply.startswith(b"250"):
                        accepted.append(1)
        except (OSError, threading.BrokenBarrierError):
            pass

    threads = [threading.Thread(target=client) for _ in range(count)]
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    return time.monotonic() - started, len(accepted)


def http_pages(port, pages, callers):
    """(pages acknowledged a second, 99th percentile of the acknowledgement in ms, failures)."""
    times, failures = [], []
    per_caller = pages // callers
    body = json.dumps({"to": ["1001"], "text": "Disk full on db1"})

    def caller():
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        for _ in range(per_caller):
            started = time.monotonic()
            connection.request("POST", "/v1/pages", body, {"Content-Type": "application/json"})
            answer = connection.getresponse()
            answer.read()
            times.append(time.monotonic() - started)
            if answer.status != 202:
                failures.append(answer.status)
        connection.close()

    threads = [threading.Thread(target=caller) for _ in range(callers)]
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(600)
    elapsed = time.monotonic() - started
    times.sort()
    return len(times) / elapsed, times[int(len(times) * 0.99) - 1] * 1000, len(failures)


def until(check, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.002)
    return False


def bench_velqo(args, scratch, rows):
    sink = InstantServer()
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_DATA_HOME=os.path.join(home, "data"))
    snpp_port, http_port = free_port(), free_port()
    config = os.path.join(scratch, "gateway.toml")
    with open(config, "w") as out:
        out.write('[snpp]\nlisten = "127.0.0.1:%d"\n[http]\nlisten = "127.0.0.1:%d"\n[access]\nanonymous = true\n'
                  '[limits]\npages_per_minute = 0\nconnections = 1024\n[[rule]]\nprefix = "10"\nroute = "snpp"\n'
                  'server = "127.0.0.1"\nport = %d\nwait = 10\n' % (snpp_port, http_port, sink.port))
    log = open(os.path.join(scratch, "serve.log"), "wb")
    serve = subprocess.Popen([args.velqo, "serve", "--config", config], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=log, env=env)
    try:
        if not until(lambda: b"taking pages" in open(log.name, "rb").read(), 10):
            raise SystemExit("velqo serve did not start: " + open(log.name, "rb").read().decode(errors="replace"))
        rate, p99, failed = http_pages(http_port, args.pages, args.callers)
        rows.append(("HTTP pages acknowledged a second (synced)", "%.0f" % rate, "n/a"))
        rows.append(("  99th percentile to the acknowledgement", "%.1f ms" % p99, "n/a"))
        if failed:
            rows.append(("  requests not acknowledged", str(failed), ""))
        until(lambda: sink.count() >= args.pages, 120)
        # The time from the acknowledgement to the page at the server, one page at a time.
        latencies = []
        connection = http.client.HTTPConnection("127.0.0.1", http_port, timeout=30)
        for _ in range(20):
            before = sink.count()
            connection.request("POST", "/v1/pages", json.dumps({"to": ["1001"], "text": "x"}))
            answer = connection.getresponse()
            answer.read()
            acknowledged = time.monotonic()
            if until(lambda: sink.count() > before, 30):
                latencies.append((sink.sends[-1] - acknowledged) * 1000)
        connection.close()
        rows.append(("acknowledgement to delivery, median", "%.0f ms" % statistics.median(latencies), "n/a"))
        if SENDPAGE:
            rows.append(("50 sendpage -q, one after another", "%.2f s" % sendpage_runs(snpp_port, 50, 1), None))
            rows.append(("100 sendpage -q at once", "%.2f s" % sendpage_runs(snpp_port, 100, 100), None))
        seconds, accepted = snpp_clients(snpp_port, 100)
        rows.append(("100 SNPP clients at once", "%.2f s (%d taken)" % (seconds, accepted), None))
        rows.append(("peak memory", "%d MiB" % (peak_kib([serve.pid]) // 1024), None))
    finally:
        serve.send_signal(signal.SIGTERM)
        try:
            serve.wait(15)
        except subprocess.TimeoutExpired:
            serve.kill()
        sink.stop()


def bench_hfaxd(rows):
    """Fills the hfaxd column of the rows that have one."""
    peer = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tests", "support", "hfaxd_peer.py"),
                             "--scheduler"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        first = peer.stdout.readline().decode().strip()
        if not first or first.startswith(("skip", "error")):
            return first or "hfaxd did not start"
        port = int(first.split()[0])
        values = {}
        if SENDPAGE:
            values["50 sendpage -q, one after another"] = "%.2f s" % sendpage_runs(port, 50, 1)
            values["100 sendpage -q at once"] = "%.2f s" % sendpage_runs(port, 100, 100)
        seconds, accepted = snpp_clients(port, 100)
        values["100 SNPP clients at once"] = "%.2f s (%d taken)" % (seconds, accepted)
        pids = []
        for pgid in {os.getpgid(pid) for pid in pids_of(("hfaxd", "faxq"), peer.pid)}:
            pids += group_pids(pgid)
        values["peak memory"] = "%d MiB" % (peak_kib(set(pids)) // 1024)
        for i, row in enumerate(rows):
            if row[2] is None:
                rows[i] = (row[0], row[1], values.get(row[0], "n/a"))
        return None
    finally:
        peer.stdin.close()
        try:
            peer.wait(20)
        except subprocess.TimeoutExpired:
            peer.kill()


def pids_of(names, parent):
    """The processes under `parent` whose command is one of `names`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().split()
            if fields[1].strip("()") in names:
                found.append(int(name))
        except OSError:
            pass
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velqo", default=os.path.join(ROOT, "build", "velqo"))
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--callers", type=int, default=8)
    parser.add_argument("--velqo-only", action="store_true", help="leave hfaxd out")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="velqo-gateway-bench-")
    rows = []
    try:
        bench_velqo(args, scratch, rows)
        why = "not asked for" if args.velqo_only else bench_hfaxd(rows) if os.geteuid() == 0 else "hfaxd runs only as root"
        if why:
            rows = [(a, b, "n/a" if c is None else c) for a, b, c in rows]
            print("hfaxd: " + why)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    width = max(len(row[0]) for row in rows)
    print("%-*s  %-22s  %s" % (width, "", "velqo serve", "hfaxd + faxq"))
    for name, velqo, hfaxd in rows:
        print("%-*s  %-22s  %s" % (width, name, velqo, hfaxd))


if __name__ == "__main__":
    sys.exit(main())
