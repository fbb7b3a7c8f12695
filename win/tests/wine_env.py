"""A wine prefix of its own in a temporary folder, and runs of the cross-built
programs in it: the test host that loads velqo.dll, and the layer tests."""
import json
import os
import shlex
import subprocess
import tempfile
import termios
import tty

RUN_LIMIT_S = 120


def winpath(path):
    """The name under which wine's drive Z: shows a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def text(value):
    """The bytes of a text of the host's record (written as Latin-1)."""
    return None if value is None else value.encode("latin-1")


def escape(data):
    """A text for the host's script: every byte outside printable ASCII as \\xNN."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    out = []
    for byte in data:
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


class Wine:
    def __init__(self, top):
        self.top = top
        self.prefix = os.path.join(top, "prefix")
        env = dict(os.environ)
        # No display, and no proxy of the machine between the tests and
        # their loopback servers.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                     "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"):
            env.pop(name, None)
        env.update(
            WINEPREFIX=self.prefix,
            WINEDEBUG="-all",
            WINEARCH="win32",
            # No Mono or Gecko installers: nothing here needs them.
            WINEDLLOVERRIDES="mscoree,mshtml=",
            HOME=os.path.join(top, "home"),
            XDG_CONFIG_HOME=os.path.join(top, "config"),
            XDG_STATE_HOME=os.path.join(top, "state"),
            XDG_DATA_HOME=os.path.join(top, "data"),
            XDG_CACHE_HOME=os.path.join(top, "cache"),
        )
        os.makedirs(env["HOME"], exist_ok=True)
        self.env = env
        self.ptys = {}  # COM number -> (master fd, slave fd, path)

    # --- the server ----------------------------------------------------------

    def start(self):
        os.makedirs(self.prefix, exist_ok=True)
        subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=RUN_LIMIT_S)
        subprocess.run(["wine", "wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        self.drop_foreign_ports()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=RUN_LIMIT_S)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=RUN_LIMIT_S)

    def restart(self):
        self.stop()
        subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=RUN_LIMIT_S)
        # The first program of a new server starts the device manager, which
        # lays the COMn links anew.
        self.run(["cmd", "/c", "exit"])
        self.drop_foreign_ports()

    # --- serial ports ----------------------------------------------------------

    def dosdevices(self):
        return os.path.join(self.prefix, "dosdevices")

    def drop_foreign_ports(self):
        """Removes every COMn link that is not one of our pseudo-terminals.
        wine maps the machine's own serial devices (/dev/ttyS0, the console
        here) to low COM numbers; no test may ever reach them."""
        ours = {path for _, _, path in self.ptys.values()}
        for name in os.listdir(self.dosdevices()):
            link = os.path.join(self.dosdevices(), name)
            if name.lower().startswith("com") and os.path.islink(link) and os.readlink(link) not in ours:
                os.unlink(link)

    def check_ports(self):
        """Verifies, before anything is written, that every COMn link leads
        to a pseudo-terminal of ours and nowhere else."""
        ours = {number: path for number, (_, _, path) in self.ptys.items()}
        for name in os.listdir(self.dosdevices()):
            link = os.path.join(self.dosdevices(), name)
            if not name.lower().startswith("com"):
                continue
            number = int(name[3:]) if name[3:].isdigit() else None
            target = os.readlink(link) if os.path.islink(link) else None
            if number not in ours or target != ours[number]:
                raise AssertionError("COM link %s -> %s is not a test terminal" % (name, target))

    def check_mapped(self):
        self.check_ports()
        for number, (_, _, path) in self.ptys.items():
            if os.readlink(os.path.join(self.dosdevices(), "com%d" % number)) != path:
                raise AssertionError("COM%d is not mapped to its terminal" % number)

    def map_port(self, number):
        """Maps COM<number> to a new pseudo-terminal (raw, so that the bytes
        arrive as written) through HKLM\\Software\\Wine\\Ports, restarting the
        server so that the link is laid."""
        master, slave = os.openpty()
        tty.setraw(slave)
        os.set_blocking(master, False)
        path = os.ttyname(slave)
        self.ptys[number] = (master, slave, path)
        self.run(["reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM%d" % number, "/t", "REG_SZ",
                  "/d", path, "/f"])
        self.restart()
        self.check_mapped()

    def port_bytes(self, number):
        """Everything written to COM<number> since the last call."""
        master = self.ptys[number][0]
        data = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except BlockingIOError:
                return data
            if not chunk:
                return data
            data += chunk

    def port_send(self, number, data):
        """Bytes from the far end of COM<number>, for the program to read."""
        os.write(self.ptys[number][0], data)

    def port_state(self, number):
        """What a Windows port state says of COM<number> now: its speeds,
        framing and flow control."""
        iflag, _, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(self.ptys[number][1])
        framing = termios.CSIZE | termios.PARENB | termios.PARODD | termios.CSTOPB | termios.CRTSCTS
        return ispeed, ospeed, cflag & framing, iflag & (termios.IXON | termios.IXOFF)

    def close_ports(self):
        for master, slave, _ in self.ptys.values():
            os.close(master)
            os.close(slave)
        self.ptys.clear()

    # --- programs --------------------------------------------------------------

    def run(self, args, console=False, extra_env=None, check=True):
        """Runs a program under wine with no input. With `console`, it runs in
        a terminal (under script), where wine's console input works."""
        env = dict(self.env)
        env.update(extra_env or {})
        if self.ptys:
            self.check_ports()
        # Output goes to a file, never a pipe: the helper processes that wine
        # starts keep a pipe open long after the program has ended.
        fd, out_path = tempfile.mkstemp(dir=self.top, suffix=".out")
        os.close(fd)
        if not console:
            with open(out_path, "wb") as out:
                result = subprocess.run(["wine"] + args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, timeout=RUN_LIMIT_S)
        else:
            command = " ".join(shlex.quote(a) for a in ["wine"] + args) + " >%s 2>&1" % shlex.quote(out_path)
            # script's input stays open and silent: at its end script would
            # pass an end-of-file on to the terminal, as keys in the console.
            with subprocess.Popen(["script", "-qefc", command, "/dev/null"], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as result:
                try:
                    result.wait(timeout=RUN_LIMIT_S)
                finally:
                    if result.poll() is None:
                        result.kill()
                        result.wait()
        with open(out_path, "rb") as f:
            output = f.read()
        os.unlink(out_path)
        if check and result.returncode != 0:
            raise AssertionError("wine %s failed (%d):\n%s" % (args, result.returncode,
                                                                output.decode("latin-1")))
        return result.returncode, output.decode("latin-1")


class Host:
    """The cross-built test host, with velqo.dll from a plugin folder."""

    def __init__(self, wine, host_exe, plugin_dir):
        self.wine = wine
        self.host_exe = host_exe
        self.plugin_dir = plugin_dir
        self.runs = 0

    def log_path(self):
        return os.path.join(self.plugin_dir, "send.log")

    def log(self):
        if not os.path.exists(self.log_path()):
            return b""
        with open(self.log_path(), "rb") as f:
            return f.read()

    def clear_log(self):
        if os.path.exists(self.log_path()):
            os.unlink(self.log_path())

    def run(self, lines, console=False, extra_env=None):
        """Runs a script; the recorded calls, one dict each."""
        self.runs += 1
        script = os.path.join(self.wine.top, "script%d.txt" % self.runs)
        record = os.path.join(self.wine.top, "record%d.jsonl" % self.runs)
        with open(script, "w", encoding="latin-1") as f:
            f.write("\n".join(lines) + "\n")
        self.wine.run([self.host_exe, winpath(os.path.join(self.plugin_dir, "velqo.dll")), winpath(script),
                       winpath(record)], console=console, extra_env=extra_env)
        with open(record, encoding="latin-1") as f:
            records = [json.loads(line) for line in f if line.strip()]
        # Answers the plugin never asked for, or texts asked for with another
        # module number or a number out of range, are faults of the run.
        faults = [r for r in records if r["call"] in ("leftover", "getmsg")]
        if faults:
            raise AssertionError("the run went astray: %s" % faults)
        return records


def calls(records, kind):
    return [r for r in records if r["call"] == kind]
