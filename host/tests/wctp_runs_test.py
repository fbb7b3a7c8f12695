"""The WCTP route through velqo: pages from the form (opened from the menu
and by pager:wctp) reach the loopback carrier of tests/support/wctp_server.py
over HTTPS, trusted through the test authority's file, as one well-formed
SubmitRequest per id with the text in UTF-8; the exit status, the results,
the outbox and `velqo --retry` for what the carrier did not take."""
import glob
import json
import os
import re
import time
import unittest
import xml.etree.ElementTree as ElementTree

from host_support import DONE, NOT_DELIVERED, HelperScript, HostCase, msg

PRIVET = "Привет"
TEXT = PRIVET + " <db1> & \"more\""
CODE = "Zq9code"
SENDER = "noc@example.net"
# The main-menu item of the route: the row after the TAP route's.
WCTP_ITEM = 6
# Items of the form: ids 2, URL 4, sender 6, security code 8, trusted
# certificates 10, pause 12, connect 16 and answer 18 time-outs, message 20,
# Send 32; its check boxes (dial-up, ping) start off.
SEND = 32
# The route's texts: the box of a certificate not trusted, the warning of
# plain HTTP.
CERTIFICATE_NOT_TRUSTED = 198
NOT_ENCRYPTED = 200
# The line under an error box's text: "Server: ", ", port ".
SERVER, PORT = 104, 105


class Carrier:
    """The loopback carrier in a folder of its own: its ports, its
    certificates, and the requests that reached it whole."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)
        self.helper = HelperScript("wctp_server.py", folder)
        line = self.helper.first_line(30)
        if not line:
            self.helper.stop()
            raise AssertionError("the WCTP server did not come up")
        self.ports = json.loads(line)
        self.trusted = os.path.join(folder, "ca.pem")

    def url(self, path, port="https"):
        scheme = "http" if port == "http" else "https"
        return "%s://127.0.0.1:%d%s" % (scheme, self.ports[port], path)

    def requests(self):
        """(request line, body) of each request that arrived whole, in order."""
        found = []
        for head in sorted(glob.glob(os.path.join(self.folder, "*.head"))):
            with open(head, "rb") as f:
                line = f.read().split(b"\r\n")[0].decode("latin-1")
            with open(head[:-len(".head")] + ".body", "rb") as f:
                found.append((line, f.read()))
        return found

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.helper.stop()


def form(url, trusted, ids="1001,1002", extra=""):
    """The form filled for the carrier at `url` with short waits, and sent."""
    return ("set 2 %s\nset 4 %s\nset 6 %s\nset 8 %s\nset 10 %s\nset 12 0\nset 16 2\nset 18 2\nset 20 %s\n%s"
            "press %d\n" % (ids, url, SENDER, CODE, trusted, TEXT, extra, SEND))


class WctpCase(HostCase):
    def setUp(self):
        super().setUp()
        self.carrier = Carrier(os.path.join(self.root, "carrier"))
        self.addCleanup(self.carrier.helper.stop)

    def env(self, **extra):
        env = super().env(**extra)
        for proxy in ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(proxy, None)  # nothing of the machine's stands between velqo and its carrier
        return env

    def results(self):
        return [line for line in self.transcript() if line.get("result") == "page"]

    def outbox_files(self):
        return sorted(glob.glob(os.path.join(self.config, "velqo", "outbox", "*.page")))

    def assertSubmitRequest(self, body, recipient, message_id):
        """The document as the protocol shapes it, read by a parser of its own."""
        self.assertTrue(body.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'), body)
        root = ElementTree.fromstring(body)
        self.assertEqual(root.tag, "wctp-Operation")
        self.assertEqual(root.attrib, {"wctpVersion": "wctp-dtd-v1r3"})
        self.assertEqual([e.tag for e in root], ["wctp-SubmitRequest"])
        submit = root[0]
        self.assertEqual([e.tag for e in submit], ["wctp-SubmitHeader", "wctp-Payload"])
        header, payload = submit
        self.assertRegex(header.attrib["submitTimestamp"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        self.assertEqual([e.tag for e in header], ["wctp-Originator", "wctp-MessageControl", "wctp-Recipient"])
        self.assertEqual(header[0].attrib, {"senderID": SENDER, "securityCode": CODE})
        self.assertEqual(header[1].attrib["messageID"], message_id)
        self.assertEqual(header[2].attrib, {"recipientID": recipient})
        self.assertEqual([e.tag for e in payload], ["wctp-Alphanumeric"])
        self.assertEqual(payload[0].text, TEXT)  # the same characters, in UTF-8 on the wire
        self.assertIn(PRIVET.encode("utf-8"), body)

    def assertCodeNowhere(self):
        for path in (self.transcript_path, self.log_path()):
            with open(path, "rb") as f:
                self.assertNotIn(CODE.encode(), f.read(), path)
        for outbox in self.outbox_files():
            with open(outbox, "rb") as f:
                self.assertNotIn(CODE.encode(), f.read(), outbox)


class WctpFormTest(WctpCase):
    def test_pages_from_the_menu_reach_the_carrier_one_submit_request_per_id(self):
        url = self.carrier.url("/ok")
        run = self.velqo(answers="menu %d\n%s" % (WCTP_ITEM, form(url, self.carrier.trusted)))
        self.assertStatus(run, DONE)
        requests = self.carrier.requests()
        self.assertEqual(len(requests), 2)
        ids = []
        for (line, body), recipient in zip(requests, ("1001", "1002")):
            self.assertEqual(line, "POST /ok HTTP/1.1")
            message_id = re.search(rb'messageID="([^"]*)"', body).group(1).decode()
            ids.append(message_id)
            self.assertSubmitRequest(body, recipient, message_id)
        self.assertEqual(len(set(ids)), 2)
        log = self.log_texts()
        self.assertEqual(log[0], '[WCTP] To: 1001,1002. Message: "%s" via %s' % (TEXT, url))
        self.assertEqual(log[1], "┌─── Posting SubmitRequest for 1001 to %s (sender %s, messageID %s)"
                         % (url, SENDER, ids[0]))
        self.assertEqual(log[2], "├─── Carrier response: 200 Accepted - Message queued for 1001")
        self.assertEqual(log[3], "└─── Result for 1001: accepted")
        self.assertEqual(len(log), 7)
        self.assertEqual([(r["route"], r["pager"], r["outcome"]) for r in self.results()],
                         [("wctp", "1001", "accepted"), ("wctp", "1002", "accepted")])
        self.assertEqual(self.results()[0]["words"], "200 Accepted - Message queued for 1001")
        boxes = self.calls("message")
        self.assertEqual(boxes[0]["texts"], ["Sending", "SubmitRequest for 1001"])
        self.assertEqual(boxes[1]["texts"][2:4], [msg(21), "200 Accepted - Message queued for 1001"])
        self.assertCodeNowhere()

    def test_the_verb_opens_the_form_and_a_refused_id_fails_the_run(self):
        run = self.velqo("pager:wctp", answers=form(self.carrier.url("/ok?refuse=1002"), self.carrier.trusted,
                                                    ids="1001,1002,1003") + "menu esc\n")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(len(self.carrier.requests()), 3)
        self.assertEqual([(r["pager"], r["outcome"], r["fate"]) for r in self.results()],
                         [("1001", "accepted", "none"), ("1002", "refused-permanent", "dropped"),
                          ("1003", "accepted", "none")])
        self.assertEqual(self.results()[1]["words"], "403 Invalid recipientID")
        self.assertEqual(self.outbox_files(), [])  # refused for good: not kept
        self.assertIn("└─── Result for 1002: refused for good (SubmitRequest: 403 Invalid recipientID)",
                      self.log_texts())
        self.assertEqual([c["call"] for c in self.calls()][-1], "menu")

    def test_a_certificate_of_another_authority_posts_nothing_and_says_so(self):
        run = self.velqo("pager:wctp", answers=form(self.carrier.url("/ok", port="other_ca"),
                                                    self.carrier.trusted, ids="1001") + "menu esc\n")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(self.carrier.requests(), [])
        warnings = [b["texts"] for b in self.calls("message") if b["warning"]]
        self.assertEqual(warnings[0], [msg(22), msg(CERTIFICATE_NOT_TRUSTED),
                                       msg(SERVER) + "127.0.0.1" + msg(PORT) + str(self.carrier.ports["other_ca"])])
        self.assertEqual([(r["outcome"], r["cause"], r["fate"]) for r in self.results()],
                         [("not-sent", "certificate", "queued")])
        self.assertCodeNowhere()

    def test_plain_http_is_sent_with_a_warning(self):
        url = self.carrier.url("/ok", port="http")
        run = self.velqo("pager:wctp", answers=form(url, "", ids="1001") + "menu esc\n")
        self.assertStatus(run, DONE)
        self.assertEqual(len(self.carrier.requests()), 1)
        self.assertIn(msg(NOT_ENCRYPTED), self.calls("message")[0]["texts"])
        self.assertTrue(self.log_texts()[1].endswith(", not encrypted (plain HTTP)"), self.log_texts()[1])

    def test_what_a_busy_carrier_did_not_take_is_sent_again_by_a_retry(self):
        url = self.carrier.url("/busy/retry-once")
        run = self.velqo("pager:wctp", answers=form(url, self.carrier.trusted, ids="1001") + "menu esc\n")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual([(r["outcome"], r["words"], r["fate"]) for r in self.results()],
                         [("not-sent", "HTTP 503", "queued")])
        [entry] = self.outbox_files()
        with open(entry, encoding="ascii") as f:
            text = f.read()
        self.assertIn("\nroute=wctp\n", text)
        self.assertIn("\nsealed.security_code=", text)
        with open(entry, "w", encoding="ascii") as f:
            f.write(re.sub(r"\ndue=\d+\n", "\ndue=%d\n" % (time.time() - 3600), text))
        run = self.velqo("--retry")
        self.assertStatus(run, DONE)
        requests = self.carrier.requests()
        self.assertEqual(len(requests), 2)
        self.assertEqual(requests[0][1].split(b"submitTimestamp")[0], requests[1][1].split(b"submitTimestamp")[0])
        message_id = re.search(rb'messageID="([^"]*)"', requests[0][1]).group(1).decode()
        self.assertSubmitRequest(requests[1][1], "1001", message_id)
        self.assertEqual(self.outbox_files(), [])
        self.assertEqual([r["outcome"] for r in self.results()], ["accepted"])
        self.assertCodeNowhere()


if __name__ == "__main__":
    unittest.main()
