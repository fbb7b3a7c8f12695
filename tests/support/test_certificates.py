"""Certificates made with openssl for one run of a test server, in its folder.

make_authority(folder, "ca", ...) writes ca.pem and ca.key (an authority),
then ca-server.pem and ca-server.key: a server certificate of that authority
for 127.0.0.1 and localhost. make_server(folder, "ca", "expired", ...) makes
another server certificate of the authority "ca", as expired-server.pem and
expired-server.key, for other names or already out of date.
"""

import os
import ssl
import subprocess

SERVER_NAMES = "IP:127.0.0.1,DNS:localhost"


def openssl(folder, *args):
    subprocess.run(["openssl"] + list(args), cwd=folder, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


# Elliptic-curve keys are quick to make; "rsa" for a server that takes no other.
KEYS = {"ec": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"], "rsa": ["-newkey", "rsa:2048"]}


def make_server(folder, authority, name, names=SERVER_NAMES, days=2, key="ec"):
    """A server certificate signed by `authority` for `names` (a
    subjectAltName value); `days` below 0 makes one that has expired."""
    with open(os.path.join(folder, name + "-server.ext"), "w") as ext:
        ext.write("subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n" % names)
    openssl(folder, "req", *KEYS[key], "-nodes",
            "-keyout", name + "-server.key", "-out", name + "-server.csr", "-subj", "/CN=localhost")
    openssl(folder, "x509", "-req", "-in", name + "-server.csr", "-CA", authority + ".pem",
            "-CAkey", authority + ".key", "-set_serial", str(int.from_bytes(os.urandom(8), "big")),
            "-days", str(days), "-extfile", name + "-server.ext", "-out", name + "-server.pem")


def make_authority(folder, name, common_name):
    openssl(folder, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "3", "-subj", "/CN=" + common_name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    make_server(folder, name, name)


def server_context(folder, name):
    """A TLS server context with the server certificate `name`."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + "-server.pem"), os.path.join(folder, name + "-server.key"))
    return context
