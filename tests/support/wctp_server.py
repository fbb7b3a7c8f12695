#!/usr/bin/python3
"""A paging carrier's WCTP endpoint for tests, on loopback, over HTTPS and
plain HTTP, that keeps every request it receives.

Usage: wctp_server.py FOLDER

At start it makes its certificates with openssl in FOLDER: an authority of
the test (FOLDER/ca.pem, the file a client trusts) with a server certificate
for 127.0.0.1 and localhost, and another authority with a certificate for the
same names that no client trusts. Then it listens on 127.0.0.1 and prints one
line of JSON once every port accepts connections:

  {"https": P, "other_ca": P, "http": P, "stall": P, "closed": P}

https      TLS with the test authority's certificate
other_ca   TLS with the other authority's certificate
http       plain HTTP
stall      takes the connection and never speaks (no TLS handshake, no answer)
closed     a port on which nothing listens

Every POST that arrives whole is kept as FOLDER/NNN.body (the bytes
received) and FOLDER/NNN.head (the request line, then the headers as
received), numbered from 001 in order of arrival; the .head file is written last, so a request whose head exists is
complete. A POST whose body stops short (the client gave up after its head) is
kept apart, as FOLDER/cut-NNN.head and FOLDER/cut-NNN.body (what came of the
body), and gets no answer. The answer depends on the path of the URL:

  /ok             a wctp-Confirmation with wctp-Success 200 for every page
  /ok?refuse=ID   the same, but wctp-Failure 403 for the recipient ID
  /client         a wctp-SubmitClientResponse with wctp-ClientSuccess 200
  /failure/CODE   a wctp-Failure with errorCode CODE
  /http/STATUS    HTTP status STATUS with an HTML body
  /notxml         HTTP 200 with a body that is not XML
  /cut            HTTP 200 whose body stops half-way, then the connection closes
  /silent         reads the request and never answers (until the server stops)
  /doctype        a success answer with a DOCTYPE line
  /busy/KEY       HTTP 503 to the first request for KEY, a success to every later one

The server stops when its standard input closes, so it never outlives the
test that started it.
"""

import json
import os
import re
import socket
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from test_certificates import make_authority, server_context

SILENT_LIMIT_S = 60
STOP = threading.Event()

ANSWER = ('<?xml version="1.0" encoding="UTF-8"?>\n{doctype}'
          '<wctp-Operation wctpVersion="wctp-dtd-v1r3">\n{body}\n</wctp-Operation>\n')


def success(code=200, text="Accepted", content="Message queued"):
    return ('<wctp-Confirmation><wctp-Success successCode="%d" successText="%s">%s</wctp-Success>'
            '</wctp-Confirmation>' % (code, text, content))


def failure(code, text):
    return '<wctp-Confirmation><wctp-Failure errorCode="%d" errorText="%s"/></wctp-Confirmation>' % (code, text)


class Carrier(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestCarrier/1.0"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def do_GET(self):
        self.answer(405, "text/plain", b"POST only\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        if len(body) < length:
            # The client gave up before its body was whole: no page arrived,
            # only what went before it.
            self.server.recorder.keep_cut(self.requestline, self.headers, body)
            self.close_connection = True
            return
        self.server.keep(self.requestline, self.headers, body, self.client_address)
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        recipient = re.search(rb'recipientID="([^"]*)"', body)
        recipient = recipient.group(1).decode("utf-8", "replace") if recipient else ""
        path = url.path
        if path == "/ok":
            if recipient in query.get("refuse", []):
                self.wctp(failure(403, "Invalid recipientID"))
            else:
                self.wctp(success(content="Message queued for " + recipient))
        elif path == "/client":
            self.wctp('<wctp-SubmitClientResponse><wctp-ClientSuccess successCode="200" successText="Accepted">'
                      '<wctp-ClientMessageReceipt senderID="x" recipientID="%s" trackingNumber="T1"/>'
                      '</wctp-ClientSuccess></wctp-SubmitClientResponse>' % recipient)
        elif path.startswith("/failure/"):
            self.wctp(failure(int(path.split("/")[2]), "Carrier says no"))
        elif path.startswith("/http/"):
            self.answer(int(path.split("/")[2]), "text/html", b"<html><body>Server trouble</body></html>\n")
        elif path == "/notxml":
            self.answer(200, "text/plain", b"Thank you for your page!\n")
        elif path == "/cut":
            whole = ANSWER.format(doctype="", body=success()).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(whole)))
            self.end_headers()
            self.wfile.write(whole[:len(whole) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/silent":
            STOP.wait(SILENT_LIMIT_S)
            self.close_connection = True
        elif path.startswith("/busy/"):
            if self.server.first_time(path):
                self.answer(503, "text/html", b"<html><body>Busy, try later</body></html>\n")
            else:
                self.wctp(success(content="Message queued for " + recipient))
        elif path == "/doctype":
            self.wctp(success(), doctype='<!DOCTYPE wctp-Operation SYSTEM "http://dtd.wctp.org/wctp-dtd-v1r3.dtd">\n')
        else:
            self.answer(404, "text/plain", b"no such endpoint\n")

    def wctp(self, body, doctype=""):
        self.answer(200, "text/xml; charset=utf-8", ANSWER.format(doctype=doctype, body=body).encode("utf-8"))

    def answer(self, status, content_type, data):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.cut = 0
        self.lock = threading.Lock()
        self.seen = set()

    def first_time(self, key):
        with self.lock:
            first = key not in self.seen
            self.seen.add(key)
            return first

    def keep(self, requestline, headers, body, peer=None):
        with self.lock:
            self.count += 1
            stem = os.path.join(self.folder, "%03d" % self.count)
        if peer is not None:
            # The client's end of the connection: requests over one connection name the same.
            with open(stem + ".peer", "w", encoding="ascii") as out:
                out.write("%s:%d" % peer[:2])
        self.write(stem, requestline, headers, body)

    def keep_cut(self, requestline, headers, body):
        with self.lock:
            self.cut += 1
            stem = os.path.join(self.folder, "cut-%03d" % self.cut)
        self.write(stem, requestline, headers, body)

    @staticmethod
    def write(stem, requestline, headers, body):
        with open(stem + ".body", "wb") as out:
            out.write(body)
        head = requestline + "\r\n" + "".join("%s: %s\r\n" % (k, v) for k, v in headers.items())
        with open(stem + ".head.part", "wb") as out:
            out.write(head.encode("latin-1", "replace"))
        os.replace(stem + ".head.part", stem + ".head")


class CarrierServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, recorder, context=None):
        super().__init__(("127.0.0.1", 0), Carrier)
        self.recorder = recorder
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        if self.context is not None:
            # The handshake runs in the connection's own thread (setup), so a
            # client that never completes it holds up no one else.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def keep(self, requestline, headers, body, peer=None):
        self.recorder.keep(requestline, headers, body, peer)

    def first_time(self, key):
        return self.recorder.first_time(key)

    def handle_error(self, request, client_address):
        pass  # a client that refuses the certificate, or hangs up, is expected here



def stall(listener):
    held = []
    while not STOP.is_set():
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError:
            return
        held.append(connection)


def main():
    folder = sys.argv[1]
    make_authority(folder, "ca", "Velqo test authority")
    make_authority(folder, "other", "Another authority")
    recorder = Recorder(folder)
    servers = {
        "https": CarrierServer(recorder, server_context(folder, "ca")),
        "other_ca": CarrierServer(recorder, server_context(folder, "other")),
        "http": CarrierServer(recorder),
    }
    for server in servers.values():
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()
    staller = socket.socket()
    staller.bind(("127.0.0.1", 0))
    staller.listen(8)
    staller.settimeout(0.1)
    threading.Thread(target=stall, args=(staller,), daemon=True).start()
    unused = socket.socket()
    unused.bind(("127.0.0.1", 0))
    closed = unused.getsockname()[1]
    unused.close()
    ports = {name: server.server_address[1] for name, server in servers.items()}
    ports.update(stall=staller.getsockname()[1], closed=closed)
    print(json.dumps(ports), flush=True)
    sys.stdin.read()
    STOP.set()
    for server in servers.values():
        server.shutdown()


if __name__ == "__main__":
    main()
