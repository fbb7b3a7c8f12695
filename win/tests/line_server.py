"""A scripted TCP server on loopback for the network routes: it greets,
answers every line it receives, and records the exact bytes."""
import socket
import threading
import time

LIMIT_S = 30
POLL_S = 0.05  # how often a waiting server looks whether it is being closed


class LineServer:
    """Answers each CR LF line with answer(line) (bytes, or None for no
    answer). The greeting and an answer may also be a list of (seconds, bytes)
    pieces, each written after waiting that long. After a line for which data_mode(line) is true, the lines up to
    one that is a lone "." are taken as one body, answered once with
    answer(b".")."""

    def __init__(self, greeting, answer, data_mode=lambda line: False, family=socket.AF_INET, port=0):
        self.greeting = greeting
        self.answer = answer
        self.data_mode = data_mode
        self.received = b""
        self.connections = 0
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1" if family == socket.AF_INET else "::1", port))
        self.sock.listen(4)
        self.sock.settimeout(POLL_S)
        self.port = self.sock.getsockname()[1]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            while not self.done.is_set():
                try:
                    peer, _ = self.sock.accept()
                except socket.timeout:
                    continue
                except OSError:
                    return
                self.connections += 1
                with peer:
                    self._talk(peer)
        finally:
            self.done.set()

    def _talk(self, peer):
        peer.settimeout(POLL_S)
        self._send(peer, self.greeting)
        pending = b""
        in_body = False
        while True:
            try:
                chunk = peer.recv(65536)
            except socket.timeout:
                if self.done.is_set():
                    return
                continue
            except OSError:
                return
            if not chunk:
                return
            self.received += chunk
            pending += chunk
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                if in_body:
                    if line == b".":
                        in_body = False
                        reply = self.answer(b".")
                    else:
                        continue
                else:
                    reply = self.answer(line)
                    in_body = self.data_mode(line)
                if reply is not None:
                    self._send(peer, reply)

    @staticmethod
    def _send(peer, reply):
        for delay, piece in ([(0, reply)] if isinstance(reply, bytes) else reply):
            time.sleep(delay)
            peer.sendall(piece)

    def close(self):
        """Stops serving; what was received stays readable."""
        self.done.set()
        self.thread.join(LIMIT_S)
        self.sock.close()
