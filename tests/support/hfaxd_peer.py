#!/usr/bin/python3
"""A real SNPP server for tests: Debian's hfaxd (hylafax-server) on a spool of
its own, never the system's service.

Usage: hfaxd_peer.py [--scheduler] [--user NAME:PASSWORD]...

Lays out a fresh spool in a temporary folder, starts hfaxd on it with
`-s PORT` on a free port, and prints one line once it accepts connections:
"PORT SPOOL" (the port and the spool's folder). When hfaxd cannot run on this
machine it prints "skip: REASON" instead and exits; on any other failure it
prints "error: REASON" and exits with status 1.

The spool lets every client of 127.0.0.1 log in under any name without a
password (LOGI is required before anything else), except the names given with
--user, which must give their password. Pager ids 1000 to 1999 are accepted
for the provider 5550100 (see PROVIDER); every other id is unknown.

With --scheduler the fax scheduler (faxq) runs in the same spool, so that SEND
queues the page job in SPOOL/sendq; without it SEND is refused.

Everything stops when standard input closes (or on SIGTERM): hfaxd, the
servers it forked for connections, and faxq are ended by their process
groups, whose ids are those of the processes started here; then the spool is
removed. Every wait is bounded.
"""

import ctypes
import os
import pwd
import secrets
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

HFAXD = "/usr/sbin/hfaxd"
FAXQ = "/usr/sbin/faxq"
INSTALLED_CONFIG = "/etc/hylafax"
# Started as root, hfaxd and faxq switch to this user (Debian builds them so)
# and then must be able to reach and write the spool.
SPOOL_OWNER = "uucp"
PROVIDER = "5550100"
PAGER_IDS = "^1[0-9]{3}$"
# The folders of a spool: hfaxd refuses to start without dev, and the queues
# and client FIFOs are where a page job and faxq's replies go.
SPOOL_FOLDERS = ("etc", "bin", "dev", "tmp", "log", "info", "status", "config", "client",
                 "sendq", "docq", "doneq", "pollq", "recvq", "archive")
# What faxq needs from the installed configuration (setup.cache above all).
SCHEDULER_FILES = ("setup.cache", "setup.modem", "config", "hyla.conf")
# hfaxd stamps this number on the files of a client's jobs (as their group).
CLIENT_UID = 21
STARTUP_LIMIT_S = 10.0
STOP_LIMIT_S = 5.0
PORT_ATTEMPTS = 3


class Failure(Exception):
    pass


def crypt(password):
    """The password hashed as hosts.hfaxd wants it (SHA-512 crypt)."""
    library = ctypes.CDLL("libcrypt.so.1")
    library.crypt.restype = ctypes.c_char_p
    library.crypt.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
    salt = "$6$" + secrets.token_hex(8)
    hashed = library.crypt(password.encode(), salt.encode())
    if not hashed or not hashed.startswith(b"$6$"):
        raise Failure("libcrypt cannot hash a password")
    return hashed.decode()


def reason_not_to_run(scheduler):
    if os.geteuid() != 0:
        return "hfaxd confines itself to its spool with chroot, so it runs only as root"
    for program in (HFAXD, FAXQ) if scheduler else (HFAXD,):
        if not os.access(program, os.X_OK):
            return program + " is missing (hylafax-server is not installed)"
    try:
        pwd.getpwnam(SPOOL_OWNER)
    except KeyError:
        return "there is no user " + SPOOL_OWNER + " for hfaxd to run as"
    return None


def check_reachable(folder):
    """The spool's owner must pass through every folder above the spool."""
    path = os.path.dirname(folder)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            raise Failure("%s is closed to %s; set TMPDIR to an open folder" % (path, SPOOL_OWNER))
        if path == "/":
            return
        path = os.path.dirname(path)


def write(path, text, mode=0o644):
    with open(path, "w", encoding="ascii") as out:
        out.write(text)
    os.chmod(path, mode)


def lay_out_spool(users, scheduler):
    spool = tempfile.mkdtemp(prefix="velqo-hfaxd-")
    os.chmod(spool, 0o755)
    check_reachable(spool)
    for name in SPOOL_FOLDERS:
        os.mkdir(os.path.join(spool, name), 0o755)
    etc = os.path.join(spool, "etc")
    # The first entry that matches a login decides: the named users first.
    entries = ["^%s@127\\.0\\.0\\.1$:%d:%s:" % (name, CLIENT_UID, crypt(password)) for name, password in users]
    entries.append("127.0.0.1:%d::" % CLIENT_UID)
    write(os.path.join(etc, "hosts.hfaxd"), "\n".join(entries) + "\n", 0o600)
    write(os.path.join(etc, "pagermap"), "%s %s\n" % (PAGER_IDS, PROVIDER))
    if scheduler:
        for name in SCHEDULER_FILES:
            shutil.copy(os.path.join(INSTALLED_CONFIG, name), etc)
    owner = pwd.getpwnam(SPOOL_OWNER)
    for folder, names, files in os.walk(spool):
        for name in [folder] + [os.path.join(folder, n) for n in names + files]:
            os.chown(name, owner.pw_uid, owner.pw_gid)
    return spool


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listens_on(pid, port):
    """True when process `pid` itself holds a listening TCP socket on `port`
    (another program may have taken the port in the meantime)."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[len("socket:["):-1])
    except OSError:
        return False
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table, encoding="ascii") as rows:
                next(rows)
                for row in rows:
                    fields = row.split()
                    listening = fields[3] == "0A"
                    if listening and int(fields[1].rsplit(":", 1)[1], 16) == port and fields[9] in inodes:
                        return True
        except OSError:
            continue
    return False


def start(command):
    # A session of its own: its process group id is its process id, and the
    # group takes in everything it forks.
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)


def wait_until(ready, process, what):
    deadline = time.monotonic() + STARTUP_LIMIT_S
    while time.monotonic() < deadline:
        if ready():
            return True
        if process.poll() is not None:
            raise Failure("%s ended at once with status %d" % (what, process.returncode))
        time.sleep(0.05)
    return False


def stop(process):
    if process is None or process.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(STOP_LIMIT_S)
            break
        except subprocess.TimeoutExpired:
            continue
    # The group may outlive its leader (a server forked for a connection).
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def start_scheduler(spool):
    faxq = start([FAXQ, "-D", "-q", spool])
    fifo = os.path.join(spool, "FIFO")
    if not wait_until(lambda: os.path.exists(fifo), faxq, "faxq"):
        stop(faxq)
        raise Failure("faxq made no FIFO in %s within %g s" % (spool, STARTUP_LIMIT_S))
    return faxq


def start_server(spool):
    for _ in range(PORT_ATTEMPTS):
        port = free_port()
        hfaxd = start([HFAXD, "-d", "-q", spool, "-s", str(port)])
        if wait_until(lambda: listens_on(hfaxd.pid, port), hfaxd, "hfaxd"):
            return hfaxd, port
        stop(hfaxd)  # the port was taken after all: hfaxd waits for it
    raise Failure("hfaxd did not listen within %g s on any of %d ports" % (STARTUP_LIMIT_S, PORT_ATTEMPTS))


def parse(arguments):
    scheduler, users = False, []
    while arguments:
        word = arguments.pop(0)
        if word == "--scheduler":
            scheduler = True
        elif word == "--user" and arguments and ":" in arguments[0]:
            name, password = arguments.pop(0).split(":", 1)
            users.append((name, password))
        else:
            sys.exit(__doc__.split("\n\n")[1])
    return scheduler, users


def main():
    scheduler, users = parse(sys.argv[1:])
    reason = reason_not_to_run(scheduler)
    if reason:
        print("skip: " + reason, flush=True)
        return 0

    def on_signal(number, frame):
        raise SystemExit(1)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    spool = faxq = hfaxd = None
    try:
        spool = lay_out_spool(users, scheduler)
        if scheduler:
            faxq = start_scheduler(spool)
        hfaxd, port = start_server(spool)
        print("%d %s" % (port, spool), flush=True)
        sys.stdin.buffer.read()
        return 0
    except (Failure, OSError) as failure:
        print("error: %s" % failure, flush=True)
        return 1
    finally:
        stop(hfaxd)
        stop(faxq)
        if spool:
            shutil.rmtree(spool, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
