"""The outbox through velqo: a send whose pages are not all delivered exits
7 and keeps what may still go; `velqo --retry` (for cron or a systemd timer)
sends it again once the server is fixed; `--retry --all` and `--outbox`; the
results as JSON lines in the transcript; and runs that nobody watches."""
import fcntl
import glob
import os
import re
import shutil
import subprocess
import time
import unittest

from host_support import (BAD_OPTIONS, DONE, FILE_ERROR, NOT_DELIVERED, RAN_OUT, HostCase, MailSink, PagingServer,
                          ProbeCase, msg)


def snpp_answers(port, ids):
    """The SNPP form filled for a send to the loopback server, without the
    dial-up and the ping, and sent."""
    return ("menu 0\nset 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 16 300\nset 28 Disk full\n"
            "check 30 0\ncheck 32 0\npress 38\n" % (ids, port))


class OutboxCase(HostCase):
    def outbox_files(self):
        return sorted(glob.glob(os.path.join(self.config, "velqo", "outbox", "*.page")))

    def make_due(self):
        """Moves every waiting page's next try into the past, as if the
        minutes of its wait had gone by."""
        for path in self.outbox_files():
            with open(path, encoding="ascii") as entry:
                text = entry.read()
            with open(path, "w", encoding="ascii") as entry:
                entry.write(re.sub(r"\ndue=\d+\n", "\ndue=%d\n" % (time.time() - 3600), text))

    def results(self):
        return [line for line in self.transcript() if line.get("result") == "page"]

    def outbox(self):
        """What `velqo --outbox` prints."""
        run = self.velqo("--outbox")
        self.assertStatus(run, DONE)
        return run.stdout.decode().splitlines()


class SnppOutboxTest(OutboxCase):
    def test_one_id_of_three_refused_for_now_is_reported_kept_and_sent_once_when_fixed(self):
        with PagingServer(refuse={b"PAGE 1002": [b"450 Busy"]}) as server:
            run = self.velqo(answers=snpp_answers(server.port, "1001,1002,1003"))
            self.assertStatus(run, NOT_DELIVERED)
            # Exactly that id, in the report on the error output and in the results.
            stderr = run.stderr.decode()
            self.assertIn("SNPP 1002: %s (PAGE: 450 Busy), %s" % (msg(80), msg(84)), stderr)
            self.assertNotIn("SNPP 1001", stderr)
            self.assertEqual([(r["pager"], r["outcome"], r["fate"]) for r in self.results()],
                             [("1001", "accepted", "none"), ("1002", "refused-temporary", "queued"),
                              ("1003", "accepted", "none")])
            self.assertEqual(self.results()[1]["words"], "450 Busy")
            listing = self.outbox()
            self.assertEqual(len(listing), 1)
            self.assertRegex(listing[0], r"^SNPP 1002  \d\d/\d\d \d\d:\d\d  tries 1  waiting  "
                                         r"refused for now \(PAGE: 450 Busy\)$")

            # Not due yet: cron's run sends nothing and succeeds.
            run = self.velqo("--retry")
            self.assertStatus(run, DONE)
            self.assertEqual(server.paged(b"1002"), 1)

            # The server takes it now; a plain --retry sends it once.
            self.make_due()
            run = self.velqo("--retry")
            self.assertStatus(run, DONE)
            self.assertEqual(run.stderr, b"")
            self.assertEqual(server.paged(b"1002"), 2)
            self.assertEqual(server.paged(b"1001"), 1)
            self.assertEqual([(r["pager"], r["outcome"]) for r in self.results()], [("1002", "accepted")])
            self.assertEqual(self.outbox(), [])
            self.assertEqual(self.outbox_files(), [])
            # No menu was shown in any of these runs.
            self.assertNotIn("menu", [c["call"] for c in self.calls()])
            # And nothing is left to send twice.
            self.assertStatus(self.velqo("--retry", "--all"), DONE)
            self.assertEqual(server.paged(b"1002"), 2)
        self.assertIn("[OUTBOX] Sending again: SNPP 1002, try 2", self.log_texts())

    def test_a_retry_while_another_process_holds_the_outbox_sends_nothing(self):
        with PagingServer(refuse={b"PAGE 1002": [b"450 Busy"]}) as server:
            self.assertStatus(self.velqo(answers=snpp_answers(server.port, "1002")), NOT_DELIVERED)
            self.make_due()
            # Another run, here this test's own process, holds the outbox's lock.
            lock_path = os.path.join(self.config, "velqo", "outbox", ".lock")
            with open(lock_path, "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                run = self.velqo("--retry")
                # It says so and leaves the pages to the run that holds the
                # lock; it failed no page of its own, so its status is 0.
                self.assertStatus(run, DONE)
                self.assertIn(msg(95).encode(), run.stderr)
                self.assertEqual(server.paged(b"1002"), 1)
                fcntl.flock(lock, fcntl.LOCK_UN)
            self.assertEqual(len(self.outbox_files()), 1)  # still waiting, and still due
            # The lock given back, the next run sends it, once.
            self.assertStatus(self.velqo("--retry"), DONE)
            self.assertEqual(server.paged(b"1002"), 2)
            self.assertEqual(self.outbox_files(), [])

    def test_pages_of_a_server_that_was_down_are_each_delivered_once_when_it_is_back(self):
        with PagingServer() as server:
            port = server.port
        run = self.velqo(answers=snpp_answers(port, "1001,1002,1003"))
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual([r["outcome"] for r in self.results()], ["not-sent"] * 3)
        self.assertEqual(len(self.outbox()), 3)
        self.make_due()
        with PagingServer(port=port) as server:
            run = self.velqo("--retry")
            self.assertStatus(run, DONE)
            for pager in (b"1001", b"1002", b"1003"):
                self.assertEqual(server.paged(pager), 1, pager)
        self.assertEqual(self.outbox(), [])

    def test_a_server_that_is_still_down_keeps_the_page_and_the_retry_says_so(self):
        with PagingServer() as server:
            port = server.port
        self.velqo(answers=snpp_answers(port, "1001"))
        self.make_due()
        run = self.velqo("--retry")
        self.assertStatus(run, NOT_DELIVERED)
        # The pages not delivered on the error output, one a line, after the error's box.
        self.assertTrue(run.stderr.endswith(b"velqo: 1 of 1 page not delivered\n"
                                            b"  SNPP 1001: not sent (no connection), kept in the outbox\n"), run.stderr)
        self.assertRegex(self.outbox()[0], r"  tries 2  waiting  not sent \(no connection\)$")

    def test_a_page_that_may_have_arrived_goes_again_only_with_all(self):
        with PagingServer(refuse={b"SEND": [b"Accepted, maybe"]}) as server:
            run = self.velqo(answers=snpp_answers(server.port, "1001"))
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(self.results()[0]["outcome"], "unknown")
            self.make_due()
            self.assertStatus(self.velqo("--retry"), DONE)
            self.assertEqual(server.paged(b"1001"), 1)
            self.assertRegex(self.outbox()[0], r"  unknown  may have arrived \(unclear reply to SEND: Accepted, maybe\)$")
            self.assertStatus(self.velqo("--retry", "--all"), DONE)
            self.assertEqual(server.paged(b"1001"), 2)
        self.assertEqual(self.outbox(), [])


class MailOutboxTest(OutboxCase):
    """Against a real mail server from Debian's packages."""

    def send(self, port, ids):
        answers = ("menu 1\nset 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 10 300\nset 22 Disk full\nradio 19\n"
                   "set 35 gate.example\nset 37 ops@example.org\ncheck 24 0\ncheck 26 0\npress 32\n" % (ids, port))
        return self.velqo(answers=answers)

    def test_a_recipient_refused_for_now_is_kept_and_mailed_once_when_the_server_takes_it(self):
        refusals = os.path.join(self.root, "refusals")
        with open(refusals, "w", encoding="utf-8") as out:
            out.write("1002@gate.example 450 Mailbox busy, try again later\n")
        with MailSink(os.path.join(self.root, "mail"), refusals) as sink:
            run = self.send(sink.port, "1001,1002,1003")
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual([(r["pager"], r["outcome"], r["command"]) for r in self.results()],
                             [("1001", "accepted", ""), ("1002", "refused-temporary", "RCPT"),
                              ("1003", "accepted", "")])
            self.assertEqual([m[0][2] for m in sink.messages()], ["1001@gate.example", "1003@gate.example"])
            os.remove(refusals)  # the server is fixed
            self.make_due()
            run = self.velqo("--retry")
            self.assertStatus(run, DONE)
            self.assertEqual([m[0][2] for m in sink.messages()],
                             ["1001@gate.example", "1003@gate.example", "1002@gate.example"])
        self.assertEqual(self.outbox(), [])

    def test_a_recipient_refused_for_good_is_reported_and_not_kept(self):
        refusals = os.path.join(self.root, "refusals")
        with open(refusals, "w", encoding="utf-8") as out:
            out.write("1002@gate.example 550 No such pager\n")
        with MailSink(os.path.join(self.root, "mail"), refusals) as sink:
            run = self.send(sink.port, "1002")
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(sink.messages(), [])
        self.assertEqual(self.results()[0]["fate"], "dropped")
        self.assertEqual(self.outbox(), [])


class UnattendedTest(OutboxCase):
    def test_needs_no_terminal_and_an_empty_outbox_is_no_failure(self):
        run = self.velqo("--retry", transcript=False)
        self.assertStatus(run, DONE)
        self.assertEqual((run.stdout, run.stderr), (b"", b""))
        self.assertEqual(self.outbox(), [])

    def test_options_that_do_not_go_together(self):
        for args in (["--all"], ["--outbox", "--all"], ["--retry", "--outbox"], ["--retry", "pager:snpp"]):
            self.assertStatus(self.velqo(*args), BAD_OPTIONS)
        self.assertStatus(self.velqo("--retry", answers="menu esc\n"), BAD_OPTIONS)

    def test_damaged_and_newer_entries_are_reported_and_kept(self):
        folder = os.path.join(self.config, "velqo", "outbox")
        os.makedirs(folder)
        with open(os.path.join(folder, "0000000000000001.page"), "w") as out:
            out.write("velqo-outbox 1\nroute=snpp\n")
        with open(os.path.join(folder, "0000000000000002.page"), "w") as out:
            out.write("velqo-outbox 9\nroute=snpp\nend\n")
        run = self.velqo("--retry")
        self.assertStatus(run, DONE)
        # Each line of a box after its first stands on a line of its own.
        self.assertIn(("velqo: %s: %s\n  0000000000000001.page\n" % (msg(22), msg(96))).encode(), run.stderr)
        self.assertIn(("velqo: %s: %s\n  0000000000000002.page\n" % (msg(22), msg(97))).encode(), run.stderr)
        self.assertEqual(self.outbox(), ["damaged 0000000000000001.page", "newer 0000000000000002.page"])
        self.assertEqual(len(self.outbox_files()), 2)


class UnattendedOutboxFolderTest(OutboxCase):
    def test_a_retry_that_cannot_do_its_work_exits_1_and_one_that_finds_another_run_exits_0(self):
        velqo_folder = os.path.join(self.config, "velqo")
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(elsewhere)
        os.makedirs(velqo_folder)
        cases = [
            # An outbox folder that is a link is not followed.
            ("a folder that is a link", lambda: os.symlink(elsewhere, os.path.join(velqo_folder, "outbox")),
             FILE_ERROR, msg(98)),
            # Nor is a lock that is a link.
            ("a lock that is a link", lambda: (os.makedirs(os.path.join(velqo_folder, "outbox")),
                                               os.symlink(os.path.join(elsewhere, "lock"),
                                                          os.path.join(velqo_folder, "outbox", ".lock"))),
             FILE_ERROR, msg(103)),
        ]
        for name, make, status, words in cases:
            with self.subTest(name):
                shutil.rmtree(velqo_folder)
                os.makedirs(velqo_folder)
                make()
                for args in (["--retry"], ["--retry", "--all"]):
                    run = self.velqo(*args)
                    self.assertStatus(run, status)
                    self.assertIn(words.encode(), run.stderr)
                self.assertEqual(os.listdir(elsewhere), [])  # nothing was made through the link

    def test_a_page_delivered_whose_entry_cannot_be_removed_is_told_and_never_sent_again_unasked(self):
        with PagingServer() as server:
            port = server.port
        self.velqo("pager:snpp", "-p", "1001", "-s", "127.0.0.1", "--port", str(port), "Disk full")
        [entry] = self.outbox_files()
        self.make_due()
        # An entry that nothing may remove (root included) while it is immutable.
        if subprocess.run(["chattr", "+i", entry], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("chattr +i is not possible here")
        self.addCleanup(subprocess.run, ["chattr", "-i", entry])
        with PagingServer(port=port) as server:
            run = self.velqo("--retry")
            self.assertEqual(server.paged(b"1001"), 1)
            # Delivered, yet a file stayed: the warning names it, and the status is a file's.
            self.assertStatus(run, FILE_ERROR)
            self.assertIn(os.path.basename(entry).encode(), run.stderr)
            self.assertEqual(self.results()[0]["outcome"], "accepted")
            self.assertEqual(self.results()[0]["entry"], os.path.basename(entry))
            # Taken as may have arrived: a plain retry never sends it again.
            self.assertStatus(self.velqo("--retry"), NOT_DELIVERED)
            self.assertEqual(server.paged(b"1001"), 1)
            self.assertRegex(self.outbox()[0], r"  unknown  may have arrived \(its run ended after SEND\)$")

    def test_names_that_are_no_entries_and_entries_that_can_never_be_sent_are_listed_and_left_alone(self):
        with PagingServer() as server:
            port = server.port
        self.velqo("pager:snpp", "-p", "1001", "-s", "127.0.0.1", "--port", str(port), "Disk full")
        [entry] = self.outbox_files()
        with open(entry, encoding="ascii") as kept:
            text = kept.read()
        folder = os.path.dirname(entry)
        with open(os.path.join(folder, "00000000000000fa.page"), "w", encoding="ascii") as out:
            out.write(text.replace("\nroute=snpp\n", "\nroute=fax\n"))
        with open(os.path.join(folder, "00000000000000fb.page"), "w", encoding="ascii") as out:
            out.write(re.sub(r"\nvalue\.port=\d+\n", "\nvalue.port=abc\n", text))
        os.remove(entry)
        with open(os.path.join(folder, "notes.txt"), "w") as out:
            out.write("mine")
        os.mkdir(os.path.join(folder, "old.page"))
        os.symlink(os.path.join(folder, "00000000000000fa.page"), os.path.join(folder, "link.page"))
        os.mkfifo(os.path.join(folder, "pipe.page"))
        def content(name):
            with open(os.path.join(folder, name), "rb") as read:
                return read.read()
        before = {name: content(name) for name in ("00000000000000fa.page", "00000000000000fb.page", "notes.txt")}
        with PagingServer(port=port) as server:
            run = self.velqo("--retry", "--all")
            self.assertStatus(run, DONE)
            self.assertEqual(server.conversations, [])  # never tried
        self.assertIn(b"00000000000000fa.page: no route fax in this build", run.stderr)
        self.assertEqual({name: content(name) for name in before}, before)
        self.assertEqual(self.outbox(), ["cannot be sent 00000000000000fa.page: no route fax in this build",
                                         "cannot be sent 00000000000000fb.page: value port=abc is no number",
                                         "not an entry link.page: a symbolic link",
                                         "not an entry notes.txt: not named *.page",
                                         "not an entry old.page: a folder",
                                         "not an entry pipe.page: a device, FIFO or socket"])


class UnattendedProbeTest(ProbeCase):
    def test_boxes_take_their_default_and_a_menu_ends_the_run(self):
        run = self.velqo("--retry")
        self.assertStatus(run, RAN_OUT)
        facts = self.probe_lines()
        self.assertIn("item " + b"outbox --retry".hex(), facts)
        self.assertIn("box 0", facts)  # the box with buttons took its default
        self.assertNotIn("menu", " ".join(facts))  # the menu never returned
        stderr = run.stderr.decode()
        self.assertIn("velqo: Error: Something failed", stderr)
        self.assertNotIn("Connecting to the server", stderr)  # no status box is told
        self.assertIn("cannot answer the menu \"Probe menu\"", stderr)
        self.velqo("--outbox")
        self.assertIn("item " + b"outbox --list".hex(), self.probe_lines())


if __name__ == "__main__":
    unittest.main()
