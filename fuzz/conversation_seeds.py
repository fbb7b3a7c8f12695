#!/usr/bin/python3
"""Writes the seed corpus of conversation_fuzz into fuzz/corpus/conversation_fuzz/.

Each seed is one scripted conversation, spelled in the order in which the
target takes its input: numbers come from the end of the input, texts from its
front (as FuzzedDataProvider reads them). The seeds cover replies that come
whole, one byte at a time, very long, not at all, from a connection that
closes, from a read that brings nothing, and an Esc after a reply.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The read kinds of the target's line client.
NOTHING, CLOSED, ONE_BYTE, TEXT, LONG, EMPTY_SUCCESS = range(6)


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order the target takes them

    def number(self, value, low, high):
        span = high - low
        value -= low
        width = 0
        while width < 8 and (span >> (8 * width)) > 0:
            width += 1
        for shift in reversed(range(width)):
            self.back.append((value >> (8 * shift)) & 0xFF)

    def flag(self, on):
        self.number(1 if on else 0, 0, 255)

    def byte(self, value):
        self.number(value, 0, 255)

    def text(self, data):
        """A text read up to a lone backslash; backslashes inside are doubled."""
        self.front += data.replace(b"\\", b"\\\\") + b"\\x"

    def raw(self, data):
        self.front += data

    def console(self, esc=False):
        self.byte(0)  # the console works
        if esc:
            self.number(1, 0, 3)
            self.flag(True)   # a key event
            self.flag(True)   # key down
            self.flag(True)   # Esc
        else:
            self.number(0, 0, 3)

    def read(self, kind, data=b"", times=1):
        self.number(kind, 0, 5)
        if kind == ONE_BYTE:
            self.raw(data[:1])
        elif kind == TEXT:
            self.text(data)
        elif kind == LONG:
            self.number(len(data), 1, 16)
            self.raw(data)
            self.number(times, 1, 1 << 14)

    def open(self, timeout, greeting_reads, esc=False, connects=True, connected=True):
        self.number(0, 0, 3)
        self.number(timeout, 0, 2000)
        self.console(esc)
        self.flag(not connects)  # true: the connect throws
        if not connects:
            return
        self.flag(not connected)  # true: not connected after the pause
        if not connected:
            return
        for kind, data, times in greeting_reads:
            self.read(kind, data, times)

    def step(self, command, reply, esc=False, form=1, shown=b"", prefix=b"", lines=(), send_fails=False,
             wait_fails=False):
        self.console(esc)
        self.number(form, 0, 2)
        if form == 2:
            self.number(len(lines), 0, 4)
            for line in lines:
                self.text(line)
            self.text(shown)
        else:
            self.text(command)
            if form == 0:
                self.text(shown)
                self.text(prefix)
        for _ in lines if form == 2 else [command]:
            self.byte(0xFF if send_fails else 0)
            if send_fails:
                return
        self.flag(wait_fails)
        if wait_fails:
            return
        kind, data, times = reply
        self.read(kind, data, times)

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def whole(text):
    return (TEXT, text, 1)


def seeds():
    s = Seed()
    s.open(1000, [whole(b"220 SNPP ready\r\n")])
    for command in (b"PAGE 101", b"MESS  Hello ", b"SEND"):
        s.step(command, whole(b"250 OK\r\n"))
    s.step(b"QUIT", whole(b"221 Goodbye\r\n"), form=0, shown=b"QUIT", prefix=b" ")
    yield "full_dialogue", s

    s = Seed()
    s.open(0, [(ONE_BYTE, b"2", 1)])
    for byte in b"50 OK\r\n":
        s.step(b"PAGE 1", (ONE_BYTE, bytes([byte]), 1))
    yield "one_byte_at_a_time", s

    s = Seed()
    s.open(5, [(LONG, b"220-very long ", 4000)])
    s.step(b"MESS long", (LONG, b"250-", 16000))
    yield "very_long_replies", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"PAGE 1", (NOTHING, b"", 1))
    yield "no_reply", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"PAGE 1", (CLOSED, b"", 1))
    yield "closed_connection", s

    s = Seed()
    s.open(1000, [(EMPTY_SUCCESS, b"", 1)])
    yield "read_brings_nothing", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"PAGE 1", whole(b"250 OK\r\n"), esc=True)
    yield "esc_after_a_reply", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")], esc=True)
    yield "esc_after_the_greeting", s

    s = Seed()
    s.open(1000, [], connects=False)
    yield "connect_refused", s

    s = Seed()
    s.open(1000, [], connected=False)
    yield "not_connected_after_the_pause", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"DATA", whole(b"354 go on\r\n"))
    s.step(b"", whole(b"250 queued\r\n"), form=2, lines=(b"Subject: 101", b"Hello", b"."), shown=b"Hello")
    yield "burst", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"PAGE 1", whole(b"250 OK\r\n"), send_fails=True)
    yield "send_fails", s

    s = Seed()
    s.open(1000, [whole(b"220 ready\r\n")])
    s.step(b"PAGE 1\r\nSEND", whole(b"250 OK\x00hidden\r\n"), wait_fails=False)
    s.step(b"PAGE 2", whole(b"250 OK\r\n"), wait_fails=True)
    yield "line_breaks_zero_bytes_and_a_silent_server", s


def main():
    folder = os.path.join(HERE, "corpus", "conversation_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, seed in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(seed.bytes())


if __name__ == "__main__":
    main()
