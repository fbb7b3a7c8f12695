#!/usr/bin/python3
"""A page in one line against its peers, on loopback, side by side in one run.

Usage: python3 bench/one_line_bench.py [--runs N] [BUILD_FOLDER]

Starts a real paging server, hfaxd of Debian's hylafax-server with its
scheduler, on a spool of its own in a temporary folder and a free port
(tests/support/hfaxd_peer.py; it runs only as root), and times, interleaved
(velqo, peer, velqo, peer, ...), a one-line SNPP page of 1, 3 and 100 pager
ids by `velqo pager:snpp --queue` against the same page by hylafax-client's
`sendpage -q`, which asks hfaxd to queue the jobs and answer at once. Each
command is a whole process, timed from its start to its end; the table
gives the median wall time of each, their ratio (velqo / peer) and the peak
resident memory of each process (its own, from the kernel's accounting of
the finished child, as GNU time reads it in one more run of each). A row without a peer prints velqo's figures alone.

Each row is one entry of ROWS: a name, velqo's arguments after pager:, and
the peer's command, both given the server's port. Add rows there.

velqo runs on the build folder's program and module (BUILD_FOLDER, by
default build/ beside this folder) with XDG_CONFIG_HOME, XDG_STATE_HOME,
XDG_DATA_HOME and HOME in a temporary folder of its own.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HFAXD_PEER = os.path.join(ROOT, "tests", "support", "hfaxd_peer.py")
SENDPAGE = "/usr/bin/sendpage"
GNU_TIME = "/usr/bin/time"
MESSAGE = "Disk full on db1"
STARTUP_LIMIT_S = 45


def pins(count):
    return [str(1000 + n) for n in range(count)]


def snpp_row(count):
    """velqo's words after pager:, and sendpage's command, for `count` ids."""
    def velqo(port):
        return ["snpp", "--login", "root", "-s", "127.0.0.1", "--port", str(port), "--queue",
                "-p", ",".join(pins(count)), MESSAGE]

    def peer(port):
        command = [SENDPAGE, "-q", "-h", "127.0.0.1:%d" % port]
        for pin in pins(count):
            command += ["-p", pin]
        return command + [MESSAGE]

    return ("SNPP, %d id%s" % (count, "" if count == 1 else "s"), velqo, peer)


ROWS = [snpp_row(1), snpp_row(3), snpp_row(100)]


class Measured:
    def __init__(self):
        self.wall_ms = []
        self.peak_kib = []
        self.failures = 0

    def median_ms(self):
        return statistics.median(self.wall_ms) if self.wall_ms else None

    def peak(self):
        return max(self.peak_kib) if self.peak_kib else None


def run_once(command, env, measured, errors, peak=False):
    """Runs the command as a process of its own; its wall time goes into
    `measured`, what it writes to the error output into the file `errors`.
    With `peak`, the run is not timed but measured for its peak resident
    memory, by GNU time (package `time`), which reads it from the kernel when
    its child ends: a process started straight from this one would be
    charged this one's memory."""
    if peak and not os.access(GNU_TIME, os.X_OK):
        return
    with open(os.devnull, "rb") as nothing_in, open(os.devnull, "wb") as nothing_out, \
            tempfile.NamedTemporaryFile("r") as told, open(errors, "ab") as error_output:
        if peak:
            command = [GNU_TIME, "-f", "%M", "-o", told.name] + command
        started = time.perf_counter()
        run = subprocess.run(command, stdin=nothing_in, stdout=nothing_out, stderr=error_output, env=env)
        elapsed = time.perf_counter() - started
        kib = told.read().strip().splitlines()
    if run.returncode != 0:
        measured.failures += 1
    elif peak and kib and kib[-1].isdigit():
        measured.peak_kib.append(int(kib[-1]))
    elif not peak:
        measured.wall_ms.append(elapsed * 1000)


class Hfaxd:
    """hfaxd with its scheduler, on a spool of its own, until closed."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, HFAXD_PEER, "--scheduler"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        words = line.split(" ")
        if len(words) != 2 or not words[0].isdigit():
            self.close()
            raise SystemExit("hfaxd did not come up: " + (line or "no answer"))
        self.port = int(words[0])

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()
        try:
            self.process.wait(STARTUP_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()


def figure(value, unit):
    return "-" if value is None else ("%.1f %s" % (value, unit))


def main(arguments):
    runs = 15
    if arguments[:1] == ["--runs"] and len(arguments) >= 2 and arguments[1].isdigit():
        runs = max(1, int(arguments[1]))
        arguments = arguments[2:]
    build = os.path.abspath(arguments[0] if arguments else os.path.join(ROOT, "build"))
    velqo = os.path.join(build, "velqo")
    module = os.path.join(build, "velqo.so")
    for needed in (velqo, module):
        if not os.access(needed, os.R_OK):
            raise SystemExit("no %s: build first (./scripts/build)" % needed)
    if os.geteuid() != 0:
        raise SystemExit("hfaxd runs only as root: run the benchmark as root")
    if not os.access(SENDPAGE, os.X_OK):
        print("no %s (hylafax-client): velqo's figures alone" % SENDPAGE)

    home = tempfile.mkdtemp(prefix="velqo-bench-")
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": home,
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_STATE_HOME": os.path.join(home, "state"),
           "XDG_DATA_HOME": os.path.join(home, "data")}
    for folder in ("config", "state", "data"):
        os.makedirs(os.path.join(home, folder), mode=0o700)
    print("%d runs of each, interleaved; median wall time of the whole process, peak resident memory" % runs)
    print("%-16s %12s %12s %8s %12s %12s" % ("", "velqo", "sendpage -q", "ratio", "velqo RSS", "peer RSS"))
    try:
        for name, velqo_words, peer_command in ROWS:
            # A fresh server for each row: the queue of one row's jobs never
            # slows the next.
            server = Hfaxd()
            try:
                ours, theirs = Measured(), Measured()
                velqo_command = [velqo, "--plugin", module, "pager:" + velqo_words(server.port)[0]]
                velqo_command += velqo_words(server.port)[1:]
                peer = peer_command(server.port) if peer_command and os.access(SENDPAGE, os.X_OK) else None
                # One of each first, not counted: the files they read are cached after it.
                errors = os.path.join(home, "errors.txt")
                run_once(velqo_command, env, Measured(), errors)
                if peer:
                    run_once(peer, env, Measured(), errors)
                for _ in range(runs):
                    run_once(velqo_command, env, ours, errors)
                    if peer:
                        run_once(peer, env, theirs, errors)
                run_once(velqo_command, env, ours, errors, peak=True)
                if peer:
                    run_once(peer, env, theirs, errors, peak=True)
            finally:
                server.close()
            a, b = ours.median_ms(), theirs.median_ms()
            ratio = "%.2f" % (a / b) if a and b else "-"
            print("%-16s %12s %12s %8s %12s %12s" % (name, figure(a, "ms"), figure(b, "ms"), ratio,
                                                     figure(ours.peak() and ours.peak() / 1024, "MiB"),
                                                     figure(theirs.peak() and theirs.peak() / 1024, "MiB")))
            for who, measured in (("velqo", ours), ("peer", theirs)):
                if measured.failures:
                    print("  %s failed %d of its runs (not counted)" % (who, measured.failures))
            if ours.failures or theirs.failures:
                with open(errors, encoding="utf-8", errors="replace") as told:
                    print("  ".join([""] + told.readlines()[-6:]), end="")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
