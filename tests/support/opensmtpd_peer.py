#!/usr/bin/python3
"""A real submission server for tests: Debian's OpenSMTPD run by hand on free
loopback ports with a configuration of its own, never the system's service.

Usage: opensmtpd_peer.py FOLDER

OpenSMTPD keeps one spool and one control socket per machine, so only one of
these runs at a time on a machine, across every worktree's tests: the helper
holds a lock (LOCK, flock) for its whole life, waiting for it first. In
FOLDER it makes certificates with openssl (test_certificates.py: FOLDER/ca.pem
is the authority a client trusts), a credentials table whose one login is
LOGIN with PASSWORD (hashed by `smtpctl encrypt`), and smtpd.conf:

  submission  STARTTLS required before MAIL (tls-require), AUTH required
  smtps       TLS from the first byte, AUTH required
  plain       no TLS offered, no AUTH: mail from loopback is taken as it comes

Every mail they take is relayed to a mail sink of the helper's own (aiosmtpd,
as smtp_sink.py keeps them, in FOLDER/mail). Once both ports take
connections it tries one STARTTLS handshake of its own and prints one line of
JSON:

  {"submission": P, "smtps": P, "plain": P, "tls": true, "why": ""}

"tls" is false, with the handshake's failure in "why", when this build of
OpenSMTPD cannot complete a TLS handshake at all. Where it cannot run (not
root, no smtpd, another OpenSMTPD running, mail of someone else's waiting in
the machine's spool) it prints "skip: REASON"; on any other failure
"error: REASON" and exits with status 1.

Everything stops when standard input closes, or on SIGTERM: what the queue
still holds of the test's mail is removed (it was empty when the helper
started), smtpd is ended by its process id, and the lock is let go. smtpd is
also ended by the system should the helper die without stopping it.
"""

import asyncio
import ctypes
import fcntl
import json
import logging
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

from aiosmtpd.smtp import SMTP

from smtp_sink import KeepEveryMessage
from test_certificates import make_authority

SMTPD = "/usr/sbin/smtpd"
SMTPCTL = "/usr/sbin/smtpctl"
LOCK = "/tmp/velqo-opensmtpd.lock"
LOCK_WAIT_S = 900
SPOOL = "/var/spool/smtpd"
CONTROL_SOCKET = "/var/run/smtpd.sock"
LOGIN = "pager-desk"
PASSWORD = "s3cret pass"
STARTUP_LIMIT_S = 15.0
STOP_LIMIT_S = 10.0
DRAIN_LIMIT_S = 3.0
PR_SET_PDEATHSIG = 1


def say(line):
    print(line, flush=True)


def wait_for_stdin_to_close():
    sys.stdin.buffer.read()


def skip(reason):
    say("skip: " + reason)
    wait_for_stdin_to_close()
    sys.exit(0)


def take_lock():
    lock = open(LOCK, "a")
    deadline = time.monotonic() + LOCK_WAIT_S
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                say("error: another test's OpenSMTPD held %s for %d s" % (LOCK, LOCK_WAIT_S))
                sys.exit(1)
            time.sleep(0.2)


def something_listens(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def queued_files():
    found = []
    for part in ("queue", "incoming", "offline"):
        for top, _, files in os.walk(os.path.join(SPOOL, part)):
            found += [os.path.join(top, name) for name in files]
    return found


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
        return True
    except OSError:
        return False


def start_sink(folder):
    """An aiosmtpd server in a thread of its own; its port."""
    started = threading.Event()
    port = []

    def run():
        loop = asyncio.new_event_loop()
        handler = KeepEveryMessage(folder, None)
        server = loop.run_until_complete(loop.create_server(
            lambda: SMTP(handler, hostname="gateway.test", ident="gateway sink", timeout=30), "127.0.0.1", 0))
        port.append(server.sockets[0].getsockname()[1])
        started.set()
        loop.run_forever()

    threading.Thread(target=run, daemon=True).start()
    started.wait(STARTUP_LIMIT_S)
    return port[0]


def write_configuration(folder, submission, smtps, plain, sink):
    hashed = subprocess.run([SMTPCTL, "encrypt", PASSWORD], check=True, capture_output=True,
                            text=True).stdout.strip()
    creds = os.path.join(folder, "creds")
    with open(creds, "w") as out:
        out.write("%s %s\n" % (LOGIN, hashed))
    os.chmod(creds, 0o644)  # read by smtpd's unprivileged lookup process
    os.chmod(os.path.join(folder, "ca-server.key"), 0o600)
    conf = os.path.join(folder, "smtpd.conf")
    with open(conf, "w") as out:
        out.write('pki localhost cert "%s"\n' % os.path.join(folder, "ca-server.pem"))
        out.write('pki localhost key "%s"\n' % os.path.join(folder, "ca-server.key"))
        out.write('table creds file:%s\n' % creds)
        out.write('listen on 127.0.0.1 port %d tls-require pki localhost auth <creds> hostname localhost\n'
                  % submission)
        out.write('listen on 127.0.0.1 port %d smtps pki localhost auth <creds> hostname localhost\n' % smtps)
        out.write('listen on 127.0.0.1 port %d hostname localhost\n' % plain)
        out.write('action "gateway" relay host smtp://127.0.0.1:%d\n' % sink)
        out.write('match from any auth for any action "gateway"\n')
        out.write('match from local for any action "gateway"\n')
    return conf


def starttls_fault(port, authority):
    """Empty when a STARTTLS handshake with the server completes; else why not."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            stream = raw.makefile("rb")

            def reply():
                while True:
                    line = stream.readline()
                    if not line or line[3:4] != b"-":
                        return line

            reply()
            raw.sendall(b"EHLO probe.test\r\n")
            reply()
            raw.sendall(b"STARTTLS\r\n")
            if not reply().startswith(b"220"):
                return "STARTTLS was not taken"
            context = ssl.create_default_context(cafile=authority)
            with context.wrap_socket(raw, server_hostname="localhost") as secured:
                secured.sendall(b"QUIT\r\n")
        return ""
    except (OSError, ssl.SSLError) as failure:
        return str(failure)


def end_with_helper():
    """In smtpd's process before it starts: SIGTERM when the helper dies."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop(process):
    if process.poll() is not None:
        return
    # What is still queued is the test's own: the queue was empty at the start.
    subprocess.run([SMTPCTL, "remove", "all"], capture_output=True, timeout=STOP_LIMIT_S)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(STOP_LIMIT_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def drain(limit):
    deadline = time.monotonic() + limit
    while queued_files() and time.monotonic() < deadline:
        time.sleep(0.1)


def main():
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    # A SIGTERM from the test unwinds like the end of input, so that smtpd is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if len(sys.argv) != 2:
        sys.exit("usage: opensmtpd_peer.py FOLDER")
    folder = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0:
        skip("OpenSMTPD runs only as root")
    if not os.access(SMTPD, os.X_OK):
        skip("no %s (Debian's opensmtpd)" % SMTPD)
    lock = take_lock()
    if something_listens(CONTROL_SOCKET):
        skip("another OpenSMTPD is running on this machine")
    if queued_files():
        skip("the machine's OpenSMTPD spool holds mail that is not the tests'")
    # smtpd's unprivileged processes read the tables and keys' folder.
    os.chmod(folder, 0o755)
    os.makedirs(os.path.join(folder, "mail"), exist_ok=True)
    make_authority(folder, "ca", "Velqo test authority")
    sink = start_sink(os.path.join(folder, "mail"))
    submission, smtps, plain = free_port(), free_port(), free_port()
    conf = write_configuration(folder, submission, smtps, plain, sink)
    with open(os.path.join(folder, "smtpd.log"), "wb") as log:
        process = subprocess.Popen([SMTPD, "-d", "-f", conf], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   preexec_fn=end_with_helper)
    try:
        deadline = time.monotonic() + STARTUP_LIMIT_S
        while not (accepts(submission) and accepts(smtps) and accepts(plain)):
            if process.poll() is not None or time.monotonic() > deadline:
                with open(os.path.join(folder, "smtpd.log"), errors="replace") as log:
                    say("error: smtpd did not come up: " + " | ".join(log.read().splitlines()[-5:]))
                sys.exit(1)
            time.sleep(0.1)
        why = starttls_fault(submission, os.path.join(folder, "ca.pem"))
        say(json.dumps({"submission": submission, "smtps": smtps, "plain": plain, "tls": not why, "why": why}))
        wait_for_stdin_to_close()
        drain(DRAIN_LIMIT_S)
    finally:
        stop(process)
        lock.close()


if __name__ == "__main__":
    main()
