#!/usr/bin/python3
"""A mail server for tests that keeps every message it accepts.

Usage: smtp_sink.py FOLDER [REFUSALS]

Listens on a free port of 127.0.0.1 and prints that port on a line of its own
once it accepts connections. Every message accepted is stored in FOLDER as
NNN.eml (the message data as received, after the end-of-data dot has been
taken off and leading dots unstuffed) and NNN.envelope (three lines: the HELO
name, the MAIL FROM address and the RCPT TO addresses separated by blanks),
numbered from 001 in the order of arrival. The .envelope file is written last,
so a message whose envelope exists is complete. A recipient whose address
starts with "refused" is refused, as a server refuses an unknown mailbox. The server stops when its
standard input closes, so it never outlives the test that started it.

REFUSALS, when given, names a file read at every RCPT TO: each of its lines
is an address, a blank and the reply that refuses it ("1002@gate.example 450
Try again later"); an address not in it is accepted. A test fixes the server
by emptying the file.
"""

import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class KeepEveryMessage:
    def __init__(self, folder, refusals):
        self.folder = folder
        self.refusals = refusals
        self.count = 0

    def _refusal(self, address):
        if not self.refusals or not os.path.exists(self.refusals):
            return None
        with open(self.refusals, encoding="utf-8") as lines:
            for line in lines:
                listed, _, reply = line.strip().partition(" ")
                if listed == address:
                    return reply
        return None

    def _write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".part", "wb") as out:
            out.write(data)
        os.replace(path + ".part", path)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 No such mailbox"
        refusal = self._refusal(address)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = "%03d" % self.count
        self._write(stem + ".eml", envelope.original_content or b"")
        lines = [session.host_name or "", envelope.mail_from or "", " ".join(envelope.rcpt_tos)]
        self._write(stem + ".envelope", ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))
        return "250 Message accepted for delivery"


async def serve(folder, refusals):
    loop = asyncio.get_running_loop()
    handler = KeepEveryMessage(folder, refusals)
    # A fixed host name keeps the server from looking up its own name.
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="sink.test", ident="smtp sink", timeout=30), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)

    stdin_closed = loop.create_future()

    def watch_stdin():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(stdin_closed.set_result, None)

    loop.run_in_executor(None, watch_stdin)
    await stdin_closed
    server.close()
    await server.wait_closed()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: smtp_sink.py FOLDER [REFUSALS]")
    asyncio.run(serve(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else None))


if __name__ == "__main__":
    main()
