"""Certificates made with openssl for one run of a test server, in its folder.

make_authority(folder, "ca", ...) writes ca.pem and ca.key (an authority),
then ca-server.pem and ca-server.key: a server certificate of that authority
for 127.0.0.1 and localhost. make_server(folder, "ca", "expired", ...) makes
another server certificate of the authority "ca", as expired-server.pem and
expired-server.key, for other names or already out of date.

Every certificate is valid from an hour before it was made: a clock that
runs a little behind the one that made it (another process's, wine's) never
finds one not yet valid.
"""

import datetime
import os
import ssl
import subprocess

SERVER_NAMES = "IP:127.0.0.1,DNS:localhost"

# Elliptic-curve keys are quick to make; "rsa" for a server that takes no other.
KEYS = {"ec": ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"], "rsa": ["-newkey", "rsa:2048"]}

# What `openssl ca` needs to sign: it keeps an index of what it signed and a
# copy of each certificate in the folder; any subject goes, more than once.
CA_CONFIG = """[ca]
default_ca = test
[test]
database = %(folder)s/%(name)s.index
serial = %(folder)s/%(name)s.serial
new_certs_dir = %(folder)s
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
"""


def openssl(folder, *args):
    subprocess.run(["openssl"] + list(args), cwd=folder, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def moment(days):
    """`days` from now (an hour earlier), as `openssl ca` takes a date."""
    at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=days, hours=-1)
    return at.strftime("%Y%m%d%H%M%SZ")


def sign(folder, authority, name, extensions, days, self_signed=False):
    """Signs name.csr into name.pem with the key of `authority`, valid from
    an hour ago for `days` (below 0: it has already expired)."""
    config = os.path.join(folder, authority + ".cnf")
    if not os.path.exists(config):
        with open(config, "w") as out:
            out.write(CA_CONFIG % {"folder": folder, "name": authority})
        open(os.path.join(folder, authority + ".index"), "w").close()
        with open(os.path.join(folder, authority + ".serial"), "w") as serial:
            serial.write(os.urandom(8).hex() + "\n")
    with open(os.path.join(folder, name + ".ext"), "w") as ext:
        ext.write(extensions)
    start, end = (moment(days - 1), moment(days)) if days < 0 else (moment(0), moment(days))
    issuer = ["-selfsign"] if self_signed else ["-cert", authority + ".pem"]
    openssl(folder, "ca", "-batch", "-notext", "-config", config, *issuer, "-keyfile", authority + ".key",
            "-in", name + ".csr", "-out", name + ".pem", "-startdate", start, "-enddate", end,
            "-extfile", name + ".ext")


def make_server(folder, authority, name, names=SERVER_NAMES, days=2, key="ec"):
    """A server certificate signed by `authority` for `names` (a
    subjectAltName value); `days` below 0 makes one that has expired."""
    openssl(folder, "req", *KEYS[key], "-nodes",
            "-keyout", name + "-server.key", "-out", name + "-server.csr", "-subj", "/CN=localhost")
    sign(folder, authority, name + "-server",
         "subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\n"
         "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n" % names, days)


def make_authority(folder, name, common_name):
    """An authority named `common_name` and a few random letters: two test
    servers of one run (or a cache of certificates that outlives one) never
    meet two authorities of one name and different keys."""
    common_name += " " + os.urandom(4).hex()
    openssl(folder, "req", *KEYS["ec"], "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
            "-subj", "/CN=" + common_name)
    sign(folder, name, name, "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n", 3,
         self_signed=True)
    make_server(folder, name, name)


def server_context(folder, name):
    """A TLS server context with the server certificate `name`."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + "-server.pem"), os.path.join(folder, name + "-server.key"))
    return context
