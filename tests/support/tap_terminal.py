"""A paging terminal behind a Hayes modem, played in a thread on the master
side of a pseudo-terminal whose other side the plugin opens as COMn: the
modem (echo, OK, the dial's word, "+++" and ATH0) and, once connected, the
terminal (ID=, the logon with its password, blocks answered with ACK, NAK or
RS and response lines, ESC EOT, EOT). It checks every block it receives as a
terminal would (framing, 7 bits, at most 256 characters, checksum, no raw
control character in a field), answers
a bad one with NAK, and keeps what came. Written apart from the plugin's
code: the tests of the host and of the Windows DLL share it."""
import os
import select
import threading

STX, ETX, EOT, ACK, NAK, SUB, ETB, ESC, US, RS = b"\x02", b"\x03", b"\x04", b"\x06", b"\x15", b"\x1a", b"\x17", \
    b"\x1b", b"\x1f", b"\x1e"
POLL_S = 0.02
LONGEST_BLOCK = 256


def read_block(block):
    """(problem or None, body, closing character) of one block, STX to CR."""
    if len(block) > LONGEST_BLOCK:
        return "longer than 256 characters: %d" % len(block), b"", b""
    if len(block) < 6 or block[:1] != STX or block[-1:] != b"\r":
        return "not framed by STX and CR", b"", b""
    if any(byte > 0x7F for byte in block):
        return "a byte above 0x7F", b"", b""
    framed = block[:-4]
    end = framed[-1:]
    if end not in (ETX, ETB, US):
        return "no ETX, ETB or US", b"", b""
    total = sum(framed)
    expected = bytes(0x30 + ((total >> shift) & 0xF) for shift in (8, 4, 0))
    if block[-4:-1] != expected:
        return "wrong checksum", b"", b""
    body = framed[1:-1]
    if any(c in body for c in (STX, ETX, ETB, US)):
        return "a framing character inside the block", b"", b""
    if body.endswith(SUB):
        return "a SUB parted from its character", b"", b""
    # Inside a field a character below 0x20 comes as SUB and the character plus 0x40.
    i = 0
    while i < len(body):
        if body[i] == 0x1A:
            i += 1
        elif body[i] < 0x20 and body[i] != 0x0D:
            return "a raw control character in a field", b"", b""
        i += 1
    return None, body, end


def page_fields(bodies):
    """The fields of a page from the bodies of its blocks: a block that ends
    with US leaves its last field open; SUB pairs are turned back."""
    fields, field = [], bytearray()
    data = b"".join(bodies)
    i = 0
    while i < len(data):
        byte = data[i]
        if byte == 0x0D:
            fields.append(bytes(field))
            field = bytearray()
        elif byte == 0x1A and i + 1 < len(data):
            i += 1
            field.append(data[i] - 0x40)
        else:
            field.append(byte)
        i += 1
    if field:
        fields.append(bytes(field))
    return fields


class TapTerminal:
    """Answers the plugin on `master` until finish(). `block_replies` answer
    the blocks in the order they come ("ack", "nak", "rs", "bye" for ESC EOT
    and a dropped call, "hangup" for a call dropped without a word,
    "silence"); blocks past them are accepted. Pages to `invalid_ids` get
    "507 Invalid Pager ID" and RS. A logon with another password gets NAK,
    or with `bye_to_wrong_password` ESC EOT and a dropped call."""

    def __init__(self, master, password=b"", dial_answer=b"CONNECT 1200", command_answer=b"OK", echo=True,
                 prompt_after_crs=1, invalid_ids=(), block_replies=(), bye_to_wrong_password=False):
        self.master = master
        self.password = password
        self.dial_answer = dial_answer
        self.command_answer = command_answer
        self.echo = echo
        self.prompt_after_crs = prompt_after_crs
        self.invalid_ids = set(invalid_ids)
        self.block_replies = list(block_replies)
        self.bye_to_wrong_password = bye_to_wrong_password
        # What came, for the test to read once finished.
        self.received = b""
        self.commands = []
        self.passwords = []
        self.blocks = []
        self.problems = []
        self.pages = []          # (pager id, message) of each page accepted
        self.end_of_transmission = False
        self.escaped = False     # "+++" took the modem out of the call
        self.crs_before_logon = 0
        self._online = False
        self._stage = "before prompt"
        self._pending = b""
        self._block = b""
        self._tail = -1
        self._page_bodies = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def finish(self):
        self._stop.set()
        self._thread.join(10)
        return self

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.finish()

    # --- the line ------------------------------------------------------------

    def _loop(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.master], [], [], POLL_S)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                return  # the far side is gone for good
            for i in range(len(data)):
                self._take(data[i:i + 1])

    def _write(self, data):
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                select.select([], [self.master], [], POLL_S)
            except OSError:
                return

    def _take(self, byte):
        self.received += byte
        if self._online:
            self._online_byte(byte)
        else:
            self._command_byte(byte)

    # --- the modem -----------------------------------------------------------

    def _command_byte(self, byte):
        if byte == b"\n":
            return
        if byte != b"\r":
            self._pending += byte
            return
        line, self._pending = self._pending, b""
        if self.echo:
            self._write(line + b"\r")
        at = line.find(b"AT")
        if at < 0:
            return
        command = line[at:]
        self.commands.append(command)
        if command.startswith((b"ATD", b"ATd")):
            if self.dial_answer:
                self._write(b"\r\n" + self.dial_answer + b"\r\n")
            if self.dial_answer.startswith(b"CONNECT"):
                self._online = True
                self._stage = "before prompt"
        elif self.command_answer:
            self._write(b"\r\n" + self.command_answer + b"\r\n")

    def _drop(self, with_bye):
        """The terminal leaves the call; the modem reports the lost carrier."""
        if with_bye:
            self._write(ESC + EOT + b"\r")
        self._write(b"\r\nNO CARRIER\r\n")
        self._online = False
        self._pending = b""
        self._block = b""
        self._tail = -1

    # --- the terminal --------------------------------------------------------

    def _online_byte(self, byte):
        if self._stage == "logged on" and (self._block or byte == STX):
            self._block += byte
            if self._tail > 0:
                self._tail -= 1
                if self._tail == 0:
                    block, self._block, self._tail = self._block, b"", -1
                    self._take_block(block)
            elif byte in (ETX, ETB, US):
                self._tail = 4  # three checksum characters and CR
            elif len(self._block) > 4 * LONGEST_BLOCK:
                self.problems.append("a block that never ends")
                self._block = b""
            return
        self._pending += byte
        if self._pending.endswith(b"+++"):
            self.escaped = True
            self._online = False
            self._pending = b""
            self._write(b"\r\nOK\r\n")
            return
        if byte != b"\r":
            return
        line, self._pending = self._pending[:-1], b""
        if self._stage == "before prompt":
            self.crs_before_logon += 1
            if self.prompt_after_crs and self.crs_before_logon >= self.prompt_after_crs:
                self._write(b"ID=")
                self._stage = "prompted"
        elif self._stage == "prompted":
            if not line:
                self.crs_before_logon += 1
            if not line.startswith(ESC + b"PG1"):
                return
            password = line[4:]
            self.passwords.append(password)
            if password != self.password:
                if self.bye_to_wrong_password:
                    self._drop(True)
                else:
                    self._write(NAK + b"\r")
                return
            self._write(b"110 1.8\r" + ACK + b"\r" + ESC + b"[p\r")
            self._stage = "logged on"
        elif line == EOT:
            self.end_of_transmission = True
            self._write(b"115 Goodbye\r")
            self._drop(True)

    def _take_block(self, block):
        self.blocks.append(block)
        problem, body, end = read_block(block)
        if problem:
            self.problems.append(problem)
            self._write(NAK + b"\r")
            return
        bodies = self._page_bodies + [body]
        fields = page_fields(bodies)
        if (end == ETX or len(fields) > 1) and fields and fields[0] in self.invalid_ids:
            self._page_bodies = []
            self._write(b"507 Invalid Pager ID\r" + RS + b"\r")
            return
        reply = self.block_replies.pop(0) if self.block_replies else "ack"
        if reply == "ack":
            if end != ETX:
                self._page_bodies = bodies
                self._write(ACK + b"\r")
                return
            self.pages.append((fields[0] if fields else b"", fields[1] if len(fields) > 1 else b""))
            self._page_bodies = []
            self._write(b"211 Page(s) Sent Successfully\r" + ACK + b"\r")
        elif reply == "nak":
            self._write(NAK + b"\r")
        elif reply == "rs":
            self._page_bodies = []
            self._write(RS + b"\r")
        elif reply == "bye":
            self._write(b"505 Abnormal termination\r")
            self._drop(True)
        elif reply == "hangup":
            self._drop(False)
