"""Mail through a submission server with velqo, as a user sets it up: the
mail server's TLS choice, login, password and trusted certificates in
`velqo --configure`, and `--tls`, `--login` and `--ca-file` for one send.
The servers are real: aiosmtpd with Python's TLS (tests/support/tls_mail_server.py)
and Debian's OpenSMTPD (tests/support/opensmtpd_peer.py), on loopback."""
import email
import email.policy
import os
import re
import shutil
import tempfile
import unittest

from host_support import BAD_OPTIONS, DONE, NOT_DELIVERED, HostCase, OpenSmtpdPeer, TlsMailServers

TLS_BUTTONS = {"offered": 18, "required": 19, "implicit": 20, "never": 21}
LOGIN_EDIT, PASSWORD_EDIT, CA_FILE_EDIT = 23, 25, 27
DATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  r"\d{4} \d\d:\d\d:\d\d [+-]\d{4}$")


class SubmissionCase(HostCase):
    def configure(self, tls="offered", login="", password="", ca_file=""):
        answers = "radio %d\nset %d %s\nset %d %s\nset %d %s\npress 7\n" % (
            TLS_BUTTONS[tls], LOGIN_EDIT, login, PASSWORD_EDIT, password, CA_FILE_EDIT, ca_file)
        self.assertStatus(self.velqo("--configure", answers=answers), DONE)

    def send(self, port, *options, host="localhost"):
        return self.velqo("pager:smtp", "-p", "1001", "-s", host, "--port", str(port), "--timeout", "100",
                          "-g", "gate.example", "-f", "ops@example.org", "--mode", "2", *options, "Disk", "full")

    def results(self):
        return [(r["pager"], r["outcome"], r.get("cause", "")) for r in self.transcript() if r.get("result") == "page"]

    def assertNoPassword(self, run, password):
        with open(self.log_path(), "rb") as log:
            self.assertNotIn(password.encode(), log.read())
        self.assertNotIn(password.encode(), run.stderr)
        with open(self.transcript_path, "rb") as transcript:
            self.assertNotIn(password.encode(), transcript.read())
        for top, _, files in os.walk(self.config):
            for name in files:
                with open(os.path.join(top, name), "rb") as stored:
                    self.assertNotIn(password.encode(), stored.read(), name)

    def assertHeaders(self, data, to="1001@gate.example"):
        """Every header field a mail needs, as a receiving server reads them."""
        mail = email.message_from_bytes(data, policy=email.policy.compat32)
        self.assertEqual(mail["From"], "ops@example.org")
        self.assertEqual(mail["To"], to)
        self.assertRegex(mail["Date"], DATE)
        self.assertRegex(mail["Message-ID"], r"^<\d{14}\.\d+@[A-Za-z0-9.-]+>$")
        self.assertEqual(mail["MIME-Version"], "1.0")
        self.assertEqual(mail["Content-Type"], "text/plain; charset=windows-1251")
        self.assertEqual(mail["Content-Transfer-Encoding"], "8bit")
        self.assertEqual(mail.get_payload(), "Disk full\r\n")


class AiosmtpdSubmissionTest(SubmissionCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velqo-submission-")
        cls.servers = TlsMailServers(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        cls.servers.helper.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def delivered_since(self, before):
        return self.servers.messages()[before:]

    def test_starttls_with_a_login_from_the_configuration_delivers_the_mail_with_its_headers(self):
        self.configure("required", TlsMailServers.LOGIN, TlsMailServers.PASSWORD, self.servers.trusted)
        before = len(self.servers.messages())
        run = self.send(self.servers.ports["starttls"])
        self.assertStatus(run, DONE)
        mail, = self.delivered_since(before)
        envelope, data, session = mail
        self.assertEqual(envelope[1:3], ["ops@example.org", "1001@gate.example"])
        self.assertEqual(session, ["BODY=8BITMIME", TlsMailServers.LOGIN, "tls"])
        self.assertHeaders(data)
        log = self.log_texts()
        self.assertIn("├─── AUTH PLAIN %s. Server response: 235 2.7.0 Authentication successful" % TlsMailServers.LOGIN,
                      log)
        self.assertNoPassword(run, TlsMailServers.PASSWORD)

    def test_one_send_gives_its_own_tls_login_and_certificates(self):
        # The configuration says never and no login; the line says otherwise for its send.
        self.configure("never")
        self.assertStatus(self.velqo("--configure", answers="set %d %s\npress 7\n" % (PASSWORD_EDIT,
                                                                                       TlsMailServers.PASSWORD)), DONE)
        before = len(self.servers.messages())
        run = self.send(self.servers.ports["implicit"], "--tls", "implicit", "--login", TlsMailServers.LOGIN,
                        "--ca-file", self.servers.trusted)
        self.assertStatus(run, DONE)
        (_, _, session), = self.delivered_since(before)
        self.assertEqual(session[1:], [TlsMailServers.LOGIN, "tls"])
        # Without them the stored choice holds: in clear, no login.
        run = self.send(self.servers.ports["starttls"])
        self.assertStatus(run, DONE)
        self.assertEqual(self.delivered_since(before)[1][2][1:], ["", "clear"])

    def test_what_does_not_check_out_sends_nothing_and_never_the_password(self):
        self.configure("offered", TlsMailServers.LOGIN, TlsMailServers.PASSWORD, self.servers.trusted)
        cases = [
            # (server, extra options, the cause the transcript names, words on the error output)
            ("other_ca", ["--tls", "required"], "server-untrusted", "unable to get local issuer certificate"),
            ("other_ca", [], "login-withheld", "unable to get local issuer certificate"),
            ("expired", ["--tls", "required"], "server-untrusted", "certificate has expired"),
            ("plain", ["--tls", "required"], "no-tls", "no STARTTLS"),
            ("clear_auth", [], "login-withheld", ""),
            ("not_tls_after_220", [], "no-tls", ""),
        ]
        for server, options, cause, words in cases:
            with self.subTest(server=server, options=options):
                before = len(self.servers.messages())
                run = self.send(self.servers.ports[server], *options)
                self.assertStatus(run, NOT_DELIVERED)
                self.assertEqual(self.results(), [("1001", "not-sent", cause)])
                self.assertEqual(self.delivered_since(before), [])
                self.assertIn(words.encode(), run.stderr)
                self.assertNoPassword(run, TlsMailServers.PASSWORD)
                self.assertFalse([line for line in self.log_texts() if line.startswith("├─── AUTH")])

    def test_a_refused_login_is_refused_for_good_and_says_to_check_the_password(self):
        self.configure("required", TlsMailServers.LOGIN, "not the password", self.servers.trusted)
        run = self.send(self.servers.ports["starttls"])
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(self.results(), [("1001", "refused-permanent", "server")])
        self.assertIn(b"check the stored SMTP password", run.stderr)
        # Refused for good: the outbox does not keep it.
        self.assertEqual([r["fate"] for r in self.transcript() if r.get("result") == "page"], ["dropped"])

    def test_an_untrusted_server_where_tls_is_offered_gets_the_mail_with_a_warning(self):
        self.configure("offered", ca_file=self.servers.trusted)
        before = len(self.servers.messages())
        run = self.send(self.servers.ports["wrong_name"])
        self.assertStatus(run, DONE)
        (_, _, session), = self.delivered_since(before)
        self.assertEqual(session[2], "tls")
        self.assertIn(b"hostname mismatch", run.stderr)
        self.assertTrue([line for line in self.log_texts() if line.startswith("Warning: ")], self.log_texts())

    def test_bad_tls_words_login_names_and_certificate_files_exit_2_and_send_nothing(self):
        before = len(self.servers.messages())
        for options in (["--tls", "sometimes"], ["--login", "pager desk"], ["--login", "pager\rdesk"],
                        ["--ca-file", os.path.join(self.root, "missing.pem")]):
            with self.subTest(options=options):
                self.assertStatus(self.send(self.servers.ports["starttls"], *options), BAD_OPTIONS)
        self.assertEqual(self.delivered_since(before), [])


class OpenSmtpdSubmissionTest(SubmissionCase):
    """Debian's OpenSMTPD as the user's submission server. Its TLS is its own
    build's: where that cannot complete a handshake (the peer says so), the
    mail is not sent, nothing goes in clear, and the password never goes."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velqo-opensmtpd-")
        try:
            cls.peer = OpenSmtpdPeer(cls.scratch)
        except BaseException:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.peer.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def smtpd_log(self):
        with open(os.path.join(self.scratch, "smtpd.log"), errors="replace") as log:
            return log.read()

    def test_a_mail_through_its_plain_port_arrives_with_every_header(self):
        before = len(self.peer.messages())
        run = self.send(self.peer.ports["plain"], "--tls", "never", host="127.0.0.1")
        self.assertStatus(run, DONE)
        mail = self.peer.messages(before + 1)[before:]
        self.assertEqual(len(mail), 1)
        self.assertHeaders(mail[0][1])

    def test_starttls_with_a_login_on_the_submission_port(self):
        self.configure("required", OpenSmtpdPeer.LOGIN, OpenSmtpdPeer.PASSWORD, self.peer.trusted)
        before = len(self.peer.messages())
        run = self.send(self.peer.ports["submission"])
        self.assertNoPassword(run, OpenSmtpdPeer.PASSWORD)
        if self.peer.tls:
            self.assertStatus(run, DONE)
            mail = self.peer.messages(before + 1)[before:]
            self.assertEqual(len(mail), 1)
            self.assertHeaders(mail[0][1])
            self.assertIn("result=ok", self.smtpd_log())
        else:
            # This build of OpenSMTPD fails every handshake: nothing of the mail goes.
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(self.results(), [("1001", "not-sent", "no-tls")])
            self.assertEqual(self.peer.messages(before, limit=1)[before:], [])

    def test_tls_from_the_first_byte_on_the_smtps_port(self):
        self.configure("implicit", OpenSmtpdPeer.LOGIN, OpenSmtpdPeer.PASSWORD, self.peer.trusted)
        before = len(self.peer.messages())
        run = self.send(self.peer.ports["smtps"])
        self.assertNoPassword(run, OpenSmtpdPeer.PASSWORD)
        if self.peer.tls:
            self.assertStatus(run, DONE)
            self.assertEqual(len(self.peer.messages(before + 1)[before:]), 1)
        else:
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(self.results(), [("1001", "not-sent", "no-tls")])

    def test_a_server_whose_certificate_does_not_check_out_gets_no_mail_and_no_password(self):
        # A file that trusts the server's own certificate alone, no authority: it does not check out.
        other = os.path.join(self.root, "leaf-only.pem")
        with open(os.path.join(self.scratch, "ca-server.pem")) as server_certificate, open(other, "w") as out:
            out.write(server_certificate.read())
        for tls in ("required", "offered"):
            with self.subTest(tls=tls):
                self.configure(tls, OpenSmtpdPeer.LOGIN, OpenSmtpdPeer.PASSWORD, other)
                before = len(self.peer.messages())
                run = self.send(self.peer.ports["submission"])
                self.assertStatus(run, NOT_DELIVERED)
                self.assertEqual(self.peer.messages(before, limit=1)[before:], [])
                self.assertNoPassword(run, OpenSmtpdPeer.PASSWORD)
                self.assertNotIn("authentication", self.smtpd_log())

    def test_never_to_a_port_that_requires_tls_is_refused_before_the_mail(self):
        run = self.send(self.peer.ports["submission"], "--tls", "never", host="127.0.0.1")
        self.assertStatus(run, NOT_DELIVERED)
        outcome, = [r["outcome"] for r in self.transcript() if r.get("result") == "page"]
        self.assertIn(outcome, ("refused-permanent", "refused-temporary"))


if __name__ == "__main__":
    unittest.main()
