#!/usr/bin/python3
"""Mail servers for tests that speak TLS, each on its own port of 127.0.0.1,
keeping every message they accept as smtp_sink.py does.

Usage: tls_mail_server.py FOLDER

At start it makes its certificates with openssl in FOLDER (see
test_certificates.py): an authority of the test (FOLDER/ca.pem, the file a
client trusts) with a server certificate for 127.0.0.1 and localhost, one for
those names that has expired, one for other.example only, and another
authority (FOLDER/other.pem) with a certificate for the right names. Then it
prints one line of JSON once every port accepts connections:

  {"starttls": P, "implicit": P, ...}

starttls           offers STARTTLS and, inside TLS only, AUTH
login_only         as starttls, AUTH LOGIN its only mechanism
no_mechanism       as starttls, AUTH offered with no mechanism
implicit           TLS from the first byte, AUTH offered
tls11_only         TLS from the first byte, no version after TLS 1.1
other_ca           as starttls, with the other authority's certificate
expired            as starttls, with the expired certificate
wrong_name         as starttls, with the certificate for other.example
refuse_starttls    offers STARTTLS and answers it 454
drop_after_220     offers STARTTLS, answers 220 and closes the connection
not_tls_after_220  offers STARTTLS, answers 220, then writes text in clear
inject_after_220   offers STARTTLS, answers 220, then after a pause a reply in clear
clear_auth         no STARTTLS, AUTH offered in clear
plain              no STARTTLS, no AUTH

The one login that AUTH takes is LOGIN with PASSWORD (below); any other is
refused with 535. A recipient listed in FOLDER/refusals is refused as
smtp_sink.py's REFUSALS file says. Every message accepted is stored in FOLDER/mail as NNN.eml
and NNN.envelope (smtp_sink.py), and NNN.session: three lines, the MAIL
parameters, the login that was taken (or an empty line) and "tls" or "clear".
The server stops when its standard input closes.
"""

import asyncio
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

from smtp_sink import KeepEveryMessage
from test_certificates import make_authority, make_server, server_context

LOGIN = b"pager-desk"
PASSWORD = b"s3cret pass"
# Long enough that a client has started its handshake when the text comes.
PAUSE_BEFORE_CLEAR_S = 0.3


def authenticator(server, session, envelope, mechanism, auth_data):
    good = getattr(auth_data, "login", None) == LOGIN and getattr(auth_data, "password", None) == PASSWORD
    return AuthResult(success=good, handled=False, auth_data=auth_data.login if good else None)


class KeepWithSession(KeepEveryMessage):
    async def handle_DATA(self, server, session, envelope):
        login = session.auth_data if session.authenticated else b""
        secured = session.ssl is not None or server.transport.get_extra_info("sslcontext") is not None
        lines = [" ".join(envelope.mail_options), (login or b"").decode("utf-8", "replace"),
                 "tls" if secured else "clear"]
        self._write("%03d.session" % (self.count + 1), ("\n".join(lines) + "\n").encode("utf-8"))
        return await super().handle_DATA(server, session, envelope)


class Scripted(SMTP):
    """STARTTLS as a faulty server answers it, when `fault` is set."""

    def __init__(self, handler, fault=None, **options):
        super().__init__(handler, **options)
        self.fault = fault

    async def smtp_STARTTLS(self, arg):
        if self.fault == "refuse":
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        if self.fault is None:
            return await super().smtp_STARTTLS(arg)
        await self.push("220 Ready to start TLS")
        if self.fault == "not_tls":
            await asyncio.sleep(PAUSE_BEFORE_CLEAR_S)
            self.transport.write(b"this is no TLS at all\r\n" * 20)
        elif self.fault == "inject":
            await asyncio.sleep(PAUSE_BEFORE_CLEAR_S)
            self.transport.write(b"250 injected in clear\r\n")
            await asyncio.sleep(PAUSE_BEFORE_CLEAR_S)
        self.transport.close()


async def serve(folder):
    loop = asyncio.get_running_loop()
    handler = KeepWithSession(os.path.join(folder, "mail"), os.path.join(folder, "refusals"))

    def factory(context=None, fault=None, offers_tls=True, **options):
        tls = dict(tls_context=context) if offers_tls else {}
        return lambda: Scripted(handler, fault, hostname="tls.test", ident="tls sink", timeout=30,
                                authenticator=authenticator, **tls, **options)

    good = server_context(folder, "ca")
    old = server_context(folder, "ca")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # that is the point
        old.minimum_version = ssl.TLSVersion.TLSv1
        old.maximum_version = ssl.TLSVersion.TLSv1_1
    old.set_ciphers("DEFAULT:@SECLEVEL=0")
    servers = {
        "starttls": factory(good),
        "login_only": factory(good, auth_exclude_mechanism=["PLAIN"]),
        "no_mechanism": factory(good, auth_exclude_mechanism=["PLAIN", "LOGIN"]),
        "implicit": good,
        "tls11_only": old,
        "other_ca": factory(server_context(folder, "other")),
        "expired": factory(server_context(folder, "expired")),
        "wrong_name": factory(server_context(folder, "wrong_name")),
        "refuse_starttls": factory(good, "refuse"),
        "drop_after_220": factory(good, "drop"),
        "not_tls_after_220": factory(good, "not_tls"),
        "inject_after_220": factory(good, "inject"),
        "clear_auth": factory(offers_tls=False, auth_require_tls=False),
        "plain": factory(offers_tls=False),
    }
    ports = {}
    listening = []
    for name, make in servers.items():
        if isinstance(make, ssl.SSLContext):
            # TLS from the first byte: the whole connection is secured, so AUTH is offered at once.
            server = await loop.create_server(factory(offers_tls=False, auth_require_tls=False), "127.0.0.1", 0,
                                              ssl=make)
        else:
            server = await loop.create_server(make, "127.0.0.1", 0)
        ports[name] = server.sockets[0].getsockname()[1]
        listening.append(server)
    print(json.dumps(ports), flush=True)

    stdin_closed = loop.create_future()

    def watch_stdin():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(stdin_closed.set_result, None)

    loop.run_in_executor(None, watch_stdin)
    await stdin_closed
    for server in listening:
        server.close()
        await server.wait_closed()


def main():
    # Clients that give up on a handshake are what several of these servers are for.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    if len(sys.argv) != 2:
        sys.exit("usage: tls_mail_server.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "mail"), exist_ok=True)
    make_authority(folder, "ca", "Velqo test authority")
    make_authority(folder, "other", "Another authority")
    make_server(folder, "ca", "expired", days=-1)
    make_server(folder, "ca", "wrong_name", names="DNS:other.example")
    asyncio.run(serve(folder))


if __name__ == "__main__":
    main()
