"""The WCTP route through velqo: pages from the form (opened from the menu
and by pager:wctp) and from one command line reach the loopback carrier of
tests/support/wctp_server.py over HTTPS, trusted through the test
authority's file, as one well-formed SubmitRequest per id with the text in
UTF-8; the exit status, the results, the outbox and `velqo --retry` for what
the carrier did not take; a bad command line exits 2 with its usage."""
import glob
import json
import os
import re
import time
import unittest
import xml.etree.ElementTree as ElementTree

from host_support import BAD_OPTIONS, DONE, NOT_DELIVERED, HelperScript, HostCase, msg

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
# The errors of a command line: the box's title, an unknown option, a
# missing value; the form's checks: no carrier URL, a URL of neither scheme.
ERROR, UNKNOWN_OPTION, NO_VALUE, NO_URL, BAD_URL = 22, 113, 114, 195, 197
# The security code kept off plain HTTP: the box (and error) that says it
# would go unencrypted; a URL with a user name or password.
CODE_UNENCRYPTED, CREDENTIALS = 232, 233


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

    def cut_requests(self):
        """The heads of the requests whose body stopped short."""
        return sorted(glob.glob(os.path.join(self.folder, "cut-*.head")))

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
        # libcurl checks the whole chain in the handshake: not even the request line went out.
        self.assertEqual(self.carrier.cut_requests(), [])
        self.assertCodeNowhere()

    def test_plain_http_asks_before_the_code_goes_in_clear_and_warns_on_the_error_output(self):
        url = self.carrier.url("/ok", port="http")
        # Cancel is the first button, which a run that answers nothing takes: nothing is posted.
        run = self.velqo("pager:wctp", answers=form(url, "", ids="1001") + "menu esc\n")
        self.assertStatus(run, DONE)
        self.assertEqual(self.carrier.requests(), [])
        [question] = [b for b in self.calls("message") if b.get("buttons")]
        self.assertIn(msg(CODE_UNENCRYPTED), question["texts"])
        run = self.velqo("pager:wctp", answers=form(url, "", ids="1001") + "button 1\nmenu esc\n")
        self.assertStatus(run, DONE)
        [(_, body)] = self.carrier.requests()
        self.assertIn(b'securityCode="%s"' % CODE.encode(), body)
        self.assertIn(msg(NOT_ENCRYPTED), [t for b in self.calls("message") for t in b["texts"]])
        self.assertIn(("velqo: the pages go unencrypted over plain http:// to %s, the security code with them "
                       "(--plain-http)\n" % url).encode(), run.stderr)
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



class WctpLineTest(WctpCase):
    def line(self, path, *words):
        return ["pager:wctp", "--url", self.carrier.url(path), "--from", SENDER, "--ca-file", self.carrier.trusted,
                "--timeout", "0", "--connect-timeout", "2", "--answer-timeout", "2"] + list(words)

    @staticmethod
    def timeless(body):
        """The document without what the time of the send names."""
        return re.sub(rb'(submitTimestamp|messageID)="[^"]*"', rb'\1=""', body)

    def test_separate_words_one_argument_and_the_form_post_the_same_document(self):
        self.assertStatus(self.velqo("--configure", answers="set 16 %s\npress 7\n" % CODE), DONE)
        separate = self.velqo(*self.line("/ok", "-p", "1001,1002", "--dtd", "1.2", "--doctype", *TEXT.split(" ")))
        self.assertStatus(separate, DONE)
        calls = [c["call"] for c in self.calls()]
        one = self.velqo("pager:wctp -u %s -f %s --ca-file %s --timeout 0 --connect-timeout 2 --answer-timeout 2 "
                         "-p 1001,1002 --dtd 1.2 --doctype '%s'" % (self.carrier.url("/ok"), SENDER,
                                                                     self.carrier.trusted, TEXT))
        self.assertStatus(one, DONE)
        form_run = self.velqo("pager:wctp", answers=form(self.carrier.url("/ok"), self.carrier.trusted,
                                                         extra="radio 30\ncheck 25 1\n") + "menu esc\n")
        self.assertStatus(form_run, DONE)
        requests = self.carrier.requests()
        self.assertEqual(len(requests), 6)
        for n, (line, body) in enumerate(requests):
            self.assertEqual(line, "POST /ok HTTP/1.1")
            self.assertEqual(self.timeless(body), self.timeless(requests[n % 2][1]), n)
        self.assertIn(b'<!DOCTYPE wctp-Operation SYSTEM "http://dtd.wctp.org/wctp-dtd-v1r2.dtd">', requests[0][1])
        self.assertIn(b'securityCode="%s"' % CODE.encode(), requests[0][1])
        self.assertIn(TEXT.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").encode("utf-8"),
                      requests[0][1])
        ids = [re.search(rb'messageID="([^"]*)"', body).group(1) for _, body in requests]
        self.assertEqual(len(set(ids)), 6)
        # No terminal, no answers, no menu: the status boxes only, drawn nowhere.
        self.assertNotIn("menu", calls)
        self.assertNotIn("dialog", calls)
        self.assertEqual((separate.stdout, separate.stderr), (b"", b""))
        log = self.log_texts()
        summary = '[WCTP] To: 1001,1002. Message: "%s" via %s' % (TEXT, self.carrier.url("/ok"))
        self.assertEqual(log.count(summary), 3)
        self.assertCodeNowhere()

    def test_a_refused_id_and_an_untrusted_certificate_exit_with_the_delivery_status(self):
        run = self.velqo(*self.line("/ok?refuse=1002", "-p", "1001,1002", "Disk", "full"))
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual([(r["pager"], r["outcome"]) for r in self.results()],
                         [("1001", "accepted"), ("1002", "refused-permanent")])
        self.assertEqual(run.stderr, b"velqo: 1 of 2 pages not delivered\n"
                                     b"  WCTP 1002: refused for good (SubmitRequest: 403 Invalid recipientID), not kept\n")
        url = self.carrier.url("/ok", port="other_ca")
        run = self.velqo("pager:wctp", "-u", url, "-f", SENDER, "--ca-file", self.carrier.trusted, "-p", "1", "x")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertIn(msg(CERTIFICATE_NOT_TRUSTED).encode(), run.stderr)
        self.assertEqual(len(self.carrier.requests()), 2)  # nothing of the last one
        self.assertEqual(self.carrier.cut_requests(), [])

    def test_the_url_and_sender_of_the_last_send_stand_in(self):
        self.assertStatus(self.velqo(*self.line("/ok", "-p", "1", "first")), DONE)
        run = self.velqo("pager:wctp", "-p", "2", "--ca-file", self.carrier.trusted, "second")
        self.assertStatus(run, DONE)
        [(_, first), (line, second)] = self.carrier.requests()
        self.assertEqual(line, "POST /ok HTTP/1.1")
        self.assertIn(b'senderID="%s"' % SENDER.encode(), second)
        self.assertIn(b'<wctp-Recipient recipientID="2"/>', second)
        # No security code stored: none sent.
        self.assertNotIn(b"securityCode", first + second)

    def plain(self, path, *words):
        return ["pager:wctp", "--url", self.carrier.url(path, port="http"), "--from", SENDER, "--timeout", "0",
                "--connect-timeout", "2", "--answer-timeout", "2"] + list(words)

    def test_a_stored_code_goes_over_plain_http_only_with_plain_http(self):
        url = self.carrier.url("/ok", port="http")
        # No code stored: the page goes, and the error output says it went unencrypted.
        run = self.velqo(*self.plain("/ok", "-p", "1", "first"))
        self.assertStatus(run, DONE)
        self.assertEqual(run.stderr, ("velqo: the pages go unencrypted over plain http:// to %s\n" % url).encode())
        self.assertStatus(self.velqo("--configure", answers="set 16 %s\npress 7\n" % CODE), DONE)
        run = self.velqo(*self.plain("/ok", "-p", "2", "second"))
        self.assertStatus(run, BAD_OPTIONS)
        self.assertEqual(run.stderr.decode().splitlines()[0], "velqo: %s: %s" % (msg(ERROR), msg(CODE_UNENCRYPTED)))
        self.assertEqual(len(self.carrier.requests()), 1)
        run = self.velqo(*self.plain("/busy/retry-once", "--plain-http", "-p", "3", "third"))
        self.assertStatus(run, NOT_DELIVERED)
        self.assertIn(b"the security code with them (--plain-http)", run.stderr)
        self.assertIn(b'securityCode="%s"' % CODE.encode(), self.carrier.requests()[-1][1])
        # The outbox keeps the permission of the send, and the code sealed.
        [entry] = self.outbox_files()
        with open(entry, encoding="ascii") as f:
            text = f.read()
        self.assertIn("plain_http", text)
        with open(entry, "w", encoding="ascii") as f:
            f.write(re.sub(r"\ndue=\d+\n", "\ndue=%d\n" % (time.time() - 3600), text))
        self.assertStatus(self.velqo("--retry"), DONE)
        self.assertEqual(len(self.carrier.requests()), 3)
        self.assertEqual(self.outbox_files(), [])
        self.assertCodeNowhere()

    def test_a_url_with_a_user_name_or_password_is_refused_and_forgotten(self):
        with_password = "https://ann:s3cret@127.0.0.1:%d/ok" % self.carrier.ports["https"]
        run = self.velqo("pager:wctp", "-u", with_password, "-f", SENDER, "--ca-file", self.carrier.trusted,
                         "-p", "1", "x")
        self.assertStatus(run, BAD_OPTIONS)
        self.assertEqual(run.stderr.decode().splitlines()[0], "velqo: %s: %s" % (msg(ERROR), msg(CREDENTIALS)))
        # One that an earlier build kept is cleared.
        value = os.path.join(self.config, "velqo", "Software", "Far", "Plugins", "Velqo", "last_wctp_url")
        os.makedirs(os.path.dirname(value), exist_ok=True)
        with open(value, "w", encoding="ascii") as f:
            f.write('REG_SZ "%s"\n' % with_password)
        run = self.velqo("pager:wctp", "-f", SENDER, "--ca-file", self.carrier.trusted, "-p", "1", "x")
        self.assertStatus(run, BAD_OPTIONS)
        with open(value, encoding="ascii") as f:
            self.assertNotIn("s3cret", f.read())
        self.assertEqual(self.carrier.requests(), [])
        for path in (self.transcript_path, self.log_path()):
            with open(path, "rb") as f:
                self.assertNotIn(b"s3cret", f.read(), path)

    def test_help_prints_the_usage_and_sends_nothing(self):
        run = self.velqo("pager:wctp", "--help")
        self.assertStatus(run, DONE)
        lines = run.stdout.decode().splitlines()
        self.assertTrue(lines[0].startswith("pager:wctp [OPTIONS]"), lines)
        for option in ("-u, --url URL", "-f, --from SENDER", "--ca-file FILE", "--transient", "--dtd 1.1|1.2|1.3"):
            self.assertIn(option, run.stdout.decode())
        self.assertTrue(all(len(line) <= 72 and line == line.rstrip() for line in lines), lines)
        self.assertEqual(run.stderr, b"")
        self.assertEqual(self.carrier.requests(), [])

    def test_a_bad_command_line_exits_2_with_its_error_and_sends_nothing(self):
        for words, error in ((["-p", "1", "x"], msg(NO_URL)),
                             (["-u", "ftp://127.0.0.1/ok", "-f", SENDER, "-p", "1", "x"], msg(BAD_URL)),
                             (["-u", self.carrier.url("/ok"), "-f", SENDER, "-p", "1", "--bogus", "x"],
                              msg(UNKNOWN_OPTION) + " --bogus"),
                             (["-p", "1", "--url"], msg(NO_VALUE) + " --url")):
            run = self.velqo("pager:wctp", *words)
            self.assertStatus(run, BAD_OPTIONS)
            err = run.stderr.decode().splitlines()
            self.assertEqual(err[0], "velqo: %s: %s" % (msg(ERROR), error))
            if error.startswith(msg(UNKNOWN_OPTION)) or error.startswith(msg(NO_VALUE)):
                self.assertTrue(err[1].startswith("  pager:wctp [OPTIONS]"), err)
            self.assertEqual(self.log_texts()[-1], "%s: %s" % (msg(ERROR), error))
        self.assertEqual(self.carrier.requests(), [])


if __name__ == "__main__":
    unittest.main()
