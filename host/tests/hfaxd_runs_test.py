"""velqo's SNPP form against a real hfaxd (tests/support/hfaxd_peer.py),
driven through --answers, and a page in one line with --login: without a
login every command is refused; with one every PAGE and MESS is taken, and
what SEND got is what velqo reports."""
import binascii
import os
import re
import unittest

from host_support import DONE, NOT_DELIVERED, HfaxdPeer, HostCase, msg

NOT_LOGGED_IN = "530 Please login with LOGIN."
NO_SCHEDULER = ("550 Cannot register trigger to wait for job completion: Unable to open scheduler FIFO: "
                "No such file or directory.")
# The password of the login that hfaxd's spool is given, which it must hear.
SECRET = "Lq7-s3cret"
MESSAGE = "Disk full on db1"


def form_answers(port, ids="1001,1002", login=None, password=None):
    """Fills the SNPP form for a send to the loopback server, without the
    dial-up and the ping, with the login when given, and sends it."""
    # A second for each reply: hfaxd forks and reads its files for a login
    # or a page, which takes a while on a busy machine.
    answers = "menu 0\nset 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 16 1000\nset 28 %s\n" % (ids, port, MESSAGE)
    if login is not None:
        answers += "set 41 %s\n" % login
    if password is not None:
        answers += "set 43 %s\n" % password
    return answers + "check 30 0\ncheck 32 0\npress 38\n"


def accepted(pager):
    return (re.escape("├─── PAGE %s. Server response: 250 Pager ID accepted; provider: %s pin: %s jobid: "
                      % (pager, HfaxdPeer.PROVIDER, pager)) + r"\d+\.$")


class HfaxdCase(HostCase):
    def results(self):
        return [line for line in self.transcript() if line.get("result") == "page"]

    def report_lines(self):
        """The lines of the box of pages not delivered."""
        boxes = [c for c in self.calls("message") if c["texts"][:1] == [msg(78)]]
        self.assertEqual(len(boxes), 1)
        return boxes[0]["texts"][2:]

    def assertLoggedIn(self, log, login="alice"):
        """The greeting, then the login and the pages, each taken."""
        self.assertEqual(log[0], '[SMPP] To: 1001,1002. Message: " %s" via 127.0.0.1' % MESSAGE)
        self.assertRegex(log[1], "^" + re.escape("┌─── Connecting to SNPP Server. Server response: 220 "))
        self.assertEqual(log[2], "├─── LOGI %s. Server response: 250 User %s logged in." % (login, login))
        self.assertRegex(log[3], accepted("1001"))
        self.assertRegex(log[4], accepted("1002"))
        self.assertEqual(log[5], "├─── MESS  %s . Server response: 250 Message text OK." % MESSAGE)

    def assertSecretNowhere(self, run):
        """Neither the log, the transcript, the outbox, the settings nor
        anything the run printed holds the password, as it is or in hex (the
        answers that typed it aside)."""
        forms = [SECRET.encode(), binascii.hexlify(SECRET.encode()), binascii.hexlify(SECRET.encode()).upper()]
        places = {"stdout": run.stdout, "stderr": run.stderr}
        for folder, _, files in os.walk(self.root):
            for name in files:
                if name == "answers.txt":
                    continue
                with open(os.path.join(folder, name), "rb") as content:
                    places[os.path.join(folder, name)] = content.read()
        self.assertIn(self.transcript_path, places)
        for where, content in places.items():
            for form in forms:
                self.assertNotIn(form, content, where)


class WithoutALoginTest(HfaxdCase):
    def test_hfaxd_refuses_every_command_but_quit(self):
        with HfaxdPeer() as peer:
            run = self.velqo(answers=form_answers(peer.port))
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(peer.queued_pages(), [])
        log = self.log_texts()
        self.assertEqual(log[0], '[SMPP] To: 1001,1002. Message: " %s" via 127.0.0.1' % MESSAGE)
        self.assertRegex(log[1], "^" + re.escape("┌─── Connecting to SNPP Server. Server response: 220 ")
                         + r".*SNPP server .* ready\.$")
        self.assertEqual(log[2:], [
            "├─── PAGE 1001. Server response: " + NOT_LOGGED_IN,
            "├─── PAGE 1002. Server response: " + NOT_LOGGED_IN,
            "├─── MESS  %s . Server response: %s" % (MESSAGE, NOT_LOGGED_IN),
            "├─── SEND. Server response: " + NOT_LOGGED_IN,
            " QUIT. Server response: 221 Goodbye.",
            # Every page is refused for good by its PAGE, and none is kept.
            "└─── Result for 1001: refused for good (PAGE: " + NOT_LOGGED_IN + ")",
            "└─── Result for 1002: refused for good (PAGE: " + NOT_LOGGED_IN + ")",
            msg(78) + ": " + msg(79) + " 2/2",
        ])
        self.assertEqual([(r["outcome"], r["command"], r["words"]) for r in self.results()],
                         [("refused-permanent", "PAGE", NOT_LOGGED_IN)] * 2)


class WithALoginTest(HfaxdCase):
    def test_every_page_is_taken_and_the_refused_send_is_reported_in_the_servers_words(self):
        with HfaxdPeer(users=[("alice", SECRET)]) as peer:
            run = self.velqo(answers=form_answers(peer.port, login="alice", password=SECRET))
            self.assertStatus(run, NOT_DELIVERED)
        log = self.log_texts()
        self.assertLoggedIn(log)
        self.assertEqual(log[6:], [
            "├─── SEND. Server response: " + NO_SCHEDULER,
            " QUIT. Server response: 221 Goodbye.",
            "└─── Result for 1001: refused for good (SEND: %s)" % NO_SCHEDULER,
            "└─── Result for 1002: refused for good (SEND: %s)" % NO_SCHEDULER,
            msg(78) + ": " + msg(79) + " 2/2",
        ])
        self.assertEqual([(r["pager"], r["outcome"], r["command"], r["words"], r["fate"]) for r in self.results()],
                         [(pager, "refused-permanent", "SEND", NO_SCHEDULER, "dropped") for pager in ("1001", "1002")])
        for pager, line in zip(("1001", "1002"), self.report_lines()):
            self.assertTrue(line.startswith("SNPP %s: %s (SEND: 550 Cannot register" % (pager, msg(81))), line)
        self.assertSecretNowhere(run)

    def test_a_page_in_one_line_logs_in_with_the_name_alone_when_no_password_is_stored(self):
        with HfaxdPeer() as peer:
            run = self.velqo("pager:snpp --login root -s 127.0.0.1 --port %d --timeout 1000 -p 1001,1002 %s"
                             % (peer.port, MESSAGE))
            self.assertStatus(run, NOT_DELIVERED)
        log = self.log_texts()
        self.assertLoggedIn(log, "root")
        self.assertEqual(log[6], "├─── SEND. Server response: " + NO_SCHEDULER)
        self.assertEqual([(r["outcome"], r["command"]) for r in self.results()], [("refused-permanent", "SEND")] * 2)

    def test_with_the_scheduler_each_id_itself_waits_in_the_queue_and_the_page_is_unknown(self):
        with HfaxdPeer(scheduler=True, users=[("alice", SECRET)]) as peer:
            run = self.velqo(answers=form_answers(peer.port, login="alice", password=SECRET))
            self.assertStatus(run, NOT_DELIVERED)
            pages = peer.queued_pages()
        # One job for each pager, handed to the scheduler; with no PAGE
        # password the PIN paged is the pager id itself. hfaxd keeps the
        # MESS text from its first word on: the blank for the empty
        # signature stays.
        self.assertEqual([(page.provider, page.pins, page.text) for page in pages],
                         [(HfaxdPeer.PROVIDER, [pager], MESSAGE.encode() + b" ") for pager in ("1001", "1002")])
        for page in pages:
            self.assertTrue(page.scheduled(), page.state)
        # SEND is answered only when the job ends: within the timeout nothing came.
        log = self.log_texts()
        self.assertLoggedIn(log)
        self.assertEqual(log[6:], [
            msg(22) + ": " + msg(8),
            "└─── Result for 1001: unknown (no reply to SEND)",
            "└─── Result for 1002: unknown (no reply to SEND)",
            msg(78) + ": " + msg(79) + " 2/2",
        ])
        self.assertEqual([(r["outcome"], r["fate"]) for r in self.results()], [("unknown", "queued")] * 2)
        # Both wait in the outbox, their login password sealed.
        outbox = os.path.join(self.config, "velqo", "outbox")
        self.assertEqual(len(os.listdir(outbox)), 2)
        self.assertSecretNowhere(run)

    def test_a_page_with_queue_is_accepted_as_queued_and_held_as_one_job(self):
        with HfaxdPeer(scheduler=True) as peer:
            run = self.velqo("pager:snpp", "--login", "root", "-s", "127.0.0.1", "--port", str(peer.port),
                             "-p", "1001", "--queue", MESSAGE)
            self.assertStatus(run, DONE)
            self.assertEqual(run.stdout, b"")
            log = self.log_texts()
            self.assertEqual(log[3], "├─── SITE JQUEUE yes. Server response: 250 Job will be queued.")
            self.assertRegex(log[4], accepted("1001"))
            self.assertEqual(log[-3], "├─── SEND. Server response: 250 Message successfully queued.")
            self.assertEqual(log[-1], "└─── Result for 1001: accepted")
            self.assertEqual([(r["outcome"], r["fate"]) for r in self.results()], [("accepted", "none")])
            # Nothing waits to go again: a retry of everything sends nothing.
            self.assertStatus(self.velqo("--retry", "--all"), DONE)
            pages = peer.queued_pages()
            self.assertEqual([(page.pins, page.text) for page in pages], [(["1001"], MESSAGE.encode() + b" ")])
            self.assertTrue(pages[0].scheduled(), pages[0].state)


if __name__ == "__main__":
    unittest.main()
