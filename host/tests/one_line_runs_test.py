"""A send in one line through velqo: `velqo pager:snpp -p 1001 Disk full`
needs no terminal and no answers, runs no menu, and exits with the delivery
status; the words may come as one argument or as many; --help prints the
route's usage; a bad option exits 2 with the usage on the error output."""
import os
import re
import shutil
import subprocess
import unittest

from host_support import (BAD_OPTIONS, DONE, NOT_DELIVERED, VELQO, HostCase, MailSink, PagingServer, TapTerminal,
                          linked_pty, msg, read_pending)

PRIVET = "Привет"
ROUTES = ("snpp", "smtp", "dtmf", "tap", "wctp")


class SnppLineTest(HostCase):
    def line(self, server, *words):
        return ["pager:snpp", "-s", "127.0.0.1", "--port", str(server.port), "--timeout", "100"] + list(words)

    def test_separate_words_one_argument_and_the_form_send_the_same_page(self):
        words = ["-p", "1001,1002", "--subject", "Disk full", "--code-page", "koi8", PRIVET, "мир", "it's", "\"down\""]
        with PagingServer() as server:
            separate = self.velqo(*self.line(server, *words))
            self.assertStatus(separate, DONE)
            calls = [c["call"] for c in self.calls()]
            one = self.velqo("pager:snpp -s 127.0.0.1 --port %d --timeout 100 -p 1001,1002 --subject 'Disk full' "
                             "--code-page koi8 %s мир \"it's\" '\"down\"'" % (server.port, PRIVET))
            self.assertStatus(one, DONE)
            form = self.velqo("pager:snpp", answers=(
                "set 2 1001,1002\nset 4 127.0.0.1\nset 6 %d\nset 14 Disk full\nset 16 100\nset 28 %s мир it's \"down\"\n"
                "check 30 0\ncheck 31 0\ncheck 32 0\nradio 35\npress 38\nmenu esc\n" % (server.port, PRIVET)))
            self.assertStatus(form, DONE)
        self.assertEqual(len(server.conversations), 3)
        self.assertEqual(server.conversations[0], [
            b"PAGE 1001", b"PAGE 1002", b"SUBJ Disk full", b"MESS  " + (PRIVET + " мир it's \"down\"").encode("koi8-r")
            + b" ", b"SEND", b"QUIT"])
        self.assertEqual(server.conversations[1], server.conversations[0])
        self.assertEqual(server.conversations[2], server.conversations[0])
        # No terminal, no answers, no menu: the status boxes only, drawn nowhere.
        self.assertNotIn("menu", calls)
        self.assertNotIn("dialog", calls)
        self.assertEqual(separate.stdout, b"")
        self.assertEqual(separate.stderr, b"")
        log = self.log_texts()
        self.assertEqual(log[0], '[SMPP] To: 1001,1002. Message: " %s мир it\'s "down"" via 127.0.0.1' % PRIVET)
        self.assertEqual(log.count(log[0]), 3)

    def test_a_refused_page_exits_with_the_delivery_status(self):
        with PagingServer(refuse={b"PAGE 1002": [b"550 Unknown pager"]}) as server:
            run = self.velqo(*self.line(server, "-p", "1001,1002", "Disk", "full"))
        self.assertStatus(run, NOT_DELIVERED)
        results = [(r["pager"], r["outcome"]) for r in self.transcript() if r.get("result") == "page"]
        self.assertEqual(results, [("1001", "accepted"), ("1002", "refused-permanent")])
        # What was not delivered, one page a line, the server's words whole;
        # nothing on the standard output.
        self.assertEqual(run.stderr, b"velqo: 1 of 2 pages not delivered\n"
                                     b"  SNPP 1002: refused for good (PAGE: 550 Unknown pager), not kept\n")
        self.assertEqual(run.stdout, b"")

    def test_the_pages_not_delivered_are_told_on_the_error_output_with_the_servers_words_whole(self):
        busy = b"450 Busy, try later: every line of this gateway is taken, call again in five minutes"
        with PagingServer(refuse={b"PAGE 1002": [busy, busy]}) as server:
            run = self.velqo(*self.line(server, "-p", "1001,1002,1003", "--cut", "10", "Disk full on db1"))
            bad = self.velqo("pager:snpp", "-s", "127.0.0.1", "--port", "99999", "-p", "1001", "x")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr.decode().splitlines(), [
            "velqo: 2 of 6 pages not delivered",
            "  SNPP 1002 1/2: refused for now (PAGE: %s), kept in the outbox" % busy.decode(),
            "  SNPP 1002 2/2: refused for now (PAGE: %s), kept in the outbox" % busy.decode(),
        ])
        # A bad value: exit 2, its error, nothing more connected or kept.
        self.assertStatus(bad, BAD_OPTIONS)
        self.assertEqual(bad.stderr.decode().splitlines()[0], "velqo: %s: %s --port 99999 (1..65535)" % (msg(22), msg(218)))
        self.assertEqual(len(server.conversations), 2)
        self.assertEqual(len(os.listdir(os.path.join(self.config, "velqo", "outbox"))), 2)

    def test_a_servers_words_in_utf8_reach_the_log_as_utf8_in_its_step_and_its_result(self):
        words = "450 Zu spät \x1b[2J"
        with PagingServer(refuse={b"PAGE 1002": [words.encode()]}) as server:
            run = self.velqo(*self.line(server, "-p", "1002", "Disk full"))
        self.assertStatus(run, NOT_DELIVERED)
        log = self.log_texts()
        self.assertIn("├─── PAGE 1002. Server response: 450 Zu spät \\x1b[2J", log)
        self.assertIn("└─── Result for 1002: refused for now (PAGE: 450 Zu spät \\x1b[2J)", log)

    def test_verbose_writes_each_log_line_to_the_error_output_as_it_is_written(self):
        with PagingServer(refuse={b"PAGE 1002": [b"450 Busy"]}) as server:
            run = self.velqo("-v", *self.line(server, "-p", "1001,1002", "Disk full"))
            self.assertStatus(run, NOT_DELIVERED)
            echoed = [line[17:] for line in run.stderr.decode().splitlines()[:-2]]
            self.assertEqual(echoed, self.log_texts())
            self.assertIn("├─── PAGE 1002. Server response: 450 Busy", echoed)
            # The retry of the outbox shows its steps too.
            for name in os.listdir(os.path.join(self.config, "velqo", "outbox")):
                path = os.path.join(self.config, "velqo", "outbox", name)
                with open(path, encoding="ascii") as entry:
                    text = entry.read()
                with open(path, "w", encoding="ascii") as entry:
                    entry.write(re.sub(r"\ndue=\d+\n", "\ndue=0\n", text))
            retry = self.velqo("--verbose", "--retry")
            self.assertStatus(retry, DONE)
        lines = retry.stderr.decode().splitlines()
        self.assertEqual(lines[0][17:], "[OUTBOX] Sending again: SNPP 1002, try 2")
        self.assertEqual(lines[-1][17:], "└─── Result for 1002: accepted")

    def test_a_server_that_closes_or_resets_is_said_to_have_done_so(self):
        # (what the server does to PAGE, the error's text, the cause of the run report)
        for ending, error, cause in ((PagingServer.CLOSE, msg(238), "closed"), (PagingServer.RESET, msg(239), "reset")):
            with PagingServer(refuse={b"PAGE 1001": [ending]}) as server:
                run = self.velqo(*self.line(server, "-p", "1001", "Disk", "full"))
            self.assertStatus(run, NOT_DELIVERED)
            self.assertIn(("velqo: %s: %s\n" % (msg(22), error)).encode(), run.stderr)
            self.assertNotIn(msg(30).encode(), run.stderr)
            pages = [(r["outcome"], r["cause"]) for r in self.transcript() if r.get("result") == "page"]
            self.assertEqual(pages, [("not-sent", cause)])
            log = self.log_texts()
            self.assertIn("%s: %s" % (msg(22), error), log)
            self.assertIn("└─── Result for 1001: not sent (connection %s by the server at PAGE)" % cause, log)

    def test_help_prints_the_routes_usage_and_sends_nothing(self):
        for route in ROUTES:
            run = self.velqo("pager:" + route, "--help")
            self.assertStatus(run, DONE)
            lines = run.stdout.decode().splitlines()
            self.assertTrue(lines[0].startswith("pager:%s [OPTIONS]" % route), lines)
            self.assertTrue(any(line.startswith("-p, --to IDS") for line in lines), lines)
            self.assertTrue(all(len(line) <= 72 and line == line.rstrip() for line in lines), lines)
            self.assertEqual(run.stderr, b"")
        run = self.velqo("--lang", "ru", "pager:snpp --help")
        self.assertStatus(run, DONE)
        self.assertIn("номера пейджеров", run.stdout.decode())
        self.assertEqual(self.log_texts(), [])

    def test_every_help_line_fits_80_columns_in_both_languages(self):
        for lang in ("en", "ru"):
            for words in (["--help"], *(["pager:" + route, "--help"] for route in ROUTES)):
                run = self.velqo("--lang", lang, *words)
                self.assertStatus(run, DONE)
                lines = run.stdout.decode().splitlines()
                self.assertGreater(len(lines), 3, words)
                self.assertEqual([line for line in lines if len(line) > 80], [], (lang, words))

    def test_a_bad_option_exits_2_with_its_error_and_the_usage_and_sends_nothing(self):
        with PagingServer() as server:
            for words, error in ((["-p", "1", "--bogus", "x"], msg(113) + " --bogus"),
                                 (["-p", "1", "--port"], msg(114) + " --port"),
                                 (["-p", "1", "--mode", "2", "x"], msg(113) + " --mode")):
                run = self.velqo(*self.line(server, *words))
                self.assertStatus(run, BAD_OPTIONS)
                err = run.stderr.decode().splitlines()
                self.assertEqual(err[0], "velqo: %s: %s" % (msg(22), error))
                self.assertTrue(err[1].startswith("  pager:snpp [OPTIONS]"), err)
                self.assertIn("  -p, --to IDS", "\n".join(err))
                self.assertEqual(self.log_texts()[-1], "%s: %s" % (msg(22), error))
            # A verb that names no route, and a route whose checks refuse the values.
            run = self.velqo("pager:snp", "-p", "1", "x")
            self.assertStatus(run, BAD_OPTIONS)
            self.assertIn("  pager:snpp", run.stderr.decode())
            run = self.velqo("pager:snpp", "-p", "1", "x")
            self.assertStatus(run, BAD_OPTIONS)
            self.assertIn(("velqo: %s: %s" % (msg(22), msg(25))).encode(), run.stderr)
        self.assertEqual(server.conversations, [])
        # A blank between the prefix and the verb still runs nothing: the menu needs a terminal.
        self.assertStatus(self.velqo("pager: snpp -p 1 x"), BAD_OPTIONS)

    def test_the_server_of_the_last_send_and_the_stored_password(self):
        run = self.velqo("--configure", answers="set 10 pager-pw\npress 7\n")
        self.assertStatus(run, DONE)
        with PagingServer() as server:
            self.assertStatus(self.velqo(*self.line(server, "-p", "1", "first")), DONE)
            run = self.velqo("pager:snpp", "-p", "2", "--port", str(server.port), "--timeout", "100", "second")
            self.assertStatus(run, DONE)
        self.assertEqual([c[0] for c in server.conversations], [b"PAGE 1 pager-pw", b"PAGE 2 pager-pw"])
        for name in ("transcript.jsonl",):
            with open(os.path.join(self.root, name), "rb") as raw:
                self.assertNotIn(b"pager-pw", raw.read())
        with open(self.log_path(), "rb") as raw:
            self.assertNotIn(b"pager-pw", raw.read())

    def test_a_stored_password_that_cannot_be_read_stops_the_send(self):
        folder = os.path.join(self.config, "velqo", "Software", "Far", "Plugins", "Velqo")
        os.makedirs(folder)
        with open(os.path.join(folder, "snpp_pass"), "w", encoding="ascii") as value:
            value.write("REG_BINARY hex:010203\n")
        with PagingServer() as server:
            run = self.velqo(*self.line(server, "-p", "1", "x"))
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(server.conversations, [])
        self.assertIn(msg(111).encode(), run.stderr)

    def test_the_message_dash_is_the_editors_text(self):
        path = os.path.join(self.root, "note.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write("Server down\nat 03:00 " + PRIVET + "\n")
        with PagingServer() as server:
            run = self.velqo("--editor", path, "--line", "1", "--select", "3:8",
                             *self.line(server, "-p", "5", "--code-page", "none", "-"))
            self.assertStatus(run, DONE)
        self.assertEqual(server.conversations[0][1], b"MESS  03:00 ")

    def test_the_message_dash_from_a_pipe(self):
        long_line = ("x" * 600 + "\n").encode()
        cases = [
            (b"Disk full\non db1\n", "Disk full on db1".encode("cp1251"), ""),
            (b"a\r\nb\rc\n\n", b"a b c ", ""),
            (PRIVET.encode("utf-8") + b"\r\n", PRIVET.encode("cp1251"), ""),
            # Not UTF-8: bytes of code page 866 as they stand.
            (PRIVET.encode("cp866"), PRIVET.encode("cp1251"), ""),
            ("10 € \U0001F600".encode("utf-8"), b"10 ? ?", "the standard input: 2 characters that code page 866 lacks became \"?\""),
            (long_line * (10 * 1024 * 1024 // len(long_line)), b"x" * 511,
             "the standard input holds more than 511 characters: the message is the first 511"),
        ]
        with PagingServer() as server:
            for given, sent, note in cases:
                with self.subTest(given=given[:20]):
                    run = self.velqo(*self.line(server, "-p", "1001", "-"), stdin_text=given)
                    self.assertStatus(run, DONE)
                    self.assertEqual(server.conversations[-1][1], b"MESS  " + sent + b" ")
                    self.assertEqual(run.stderr.decode(), "velqo: %s\n" % note if note else "")

    def test_a_pipe_that_brings_no_message_exits_2_with_nothing_sent_or_kept(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        cases = [
            ([], b"", "the message - reads the standard input, which is empty"),
            ([], b"\n", "the message - reads the standard input, which is empty"),
            ([], slave, "the message - reads the standard input, which is a terminal: pipe the message in, "
                        "or give it as words"),
            (["--answers", "-"], b"", "--answers - and the message - both read the standard input"),
        ]
        with PagingServer() as server:
            for before, given, error in cases:
                with self.subTest(error=error, given=given):
                    command = [VELQO, "--plugin", self.module] + before + self.line(server, "-p", "1001", "-")
                    run = subprocess.run(command, input=given if isinstance(given, bytes) else None,
                                         stdin=given if isinstance(given, int) else None, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, env=self.env(), timeout=60)
                    self.assertStatus(run, BAD_OPTIONS)
                    self.assertEqual(run.stderr.decode(), "velqo: %s\n" % error)
            self.assertEqual(server.conversations, [])
        self.assertFalse(os.path.exists(os.path.join(self.config, "velqo", "outbox")))


class MailAndModemLineTest(HostCase):
    def test_a_mail_in_one_line(self):
        with MailSink(os.path.join(self.root, "mail")) as sink:
            run = self.velqo("pager:smtp", "-p", "1001", "-s", "127.0.0.1", "--port", str(sink.port), "--timeout",
                             "500", "-g", "pager.example", "-f", "ops@example.org", "--mode", "2", PRIVET, "disk full")
            self.assertStatus(run, DONE)
            messages = sink.messages()
        self.assertEqual(len(messages), 1)
        self.assertEqual(messages[0][0][1:], ["ops@example.org", "1001@pager.example"])
        self.assertTrue(messages[0][1].endswith((PRIVET + " disk full").encode("cp1251") + b"\r\n"), messages[0][1])

    def test_a_modem_page_in_one_line(self):
        master = linked_pty(self, 3)
        run = self.velqo("pager:dtmf", "-p", "1001", "--phone", "5551234", "--com", "3", "--timeout", "5", "--tone",
                         "42")
        self.assertStatus(run, DONE)
        self.assertEqual(read_pending(master),
                         b"ATZ\r\nATM2\r\nATDT5551234;\r\nATDT1001;\r\nATDT#;\r\nATDT42;\r\nATDT#;\r\nATH0\r\n")


class TapLineTest(HostCase):
    """The paging terminal answers on a pseudo-terminal behind the com3 link."""

    def call(self, *args, answers=None, **script):
        """A run of velqo while the terminal answers; the run and the terminal."""
        with TapTerminal(linked_pty(self, 3), **script) as terminal:
            run = self.velqo(*args, answers=answers)
        return run, terminal

    def test_separate_words_one_argument_and_the_form_send_the_same_blocks(self):
        run = self.velqo("--configure", answers="set 14 tapsec\npress 7\n")
        self.assertStatus(run, DONE)
        words = ["-p", "1001,1002", "--phone", "5551234", "--com", "3", "--tone", "--framing", "8N1", "--cut", "8",
                 PRIVET, "мир", "it's"]
        separate, by_words = self.call("pager:tap", *words, password=b"tapsec")
        self.assertStatus(separate, DONE)
        calls = [c["call"] for c in self.calls()]
        one, by_one = self.call("pager:tap -p 1001,1002 --phone 5551234 --com 3 --tone --framing 8N1 --cut 8 "
                                "%s мир \"it's\"" % PRIVET, password=b"tapsec")
        self.assertStatus(one, DONE)
        # Items: ids 2, phone 4, port 8, message 10, tone 13, framing 19, cut 23, send 25; the password
        # field holds the stored one.
        form, by_form = self.call("pager:tap", answers="set 2 1001,1002\nset 4 5551234\nset 8 3\nset 10 %s мир it's\n"
                                                       "radio 13\nset 19 8N1\nset 23 8\npress 25\nmenu esc\n" % PRIVET,
                                  password=b"tapsec")
        self.assertStatus(form, DONE)
        self.assertEqual(by_words.pages, [(b"1001", b"1/2 Privet m"), (b"1002", b"1/2 Privet m"),
                                          (b"1001", b"2/2 ir it's"), (b"1002", b"2/2 ir it's")])
        self.assertEqual(by_words.commands, [b"ATZ", b"ATDT5551234", b"ATH0"])
        self.assertEqual(by_words.passwords, [b"tapsec"])
        self.assertEqual(by_words.problems, [])
        for terminal in (by_one, by_form):
            self.assertEqual(terminal.received, by_words.received)
            self.assertEqual(terminal.blocks, by_words.blocks)
        self.assertNotIn("menu", calls)
        self.assertNotIn("dialog", calls)
        self.assertEqual((separate.stdout, separate.stderr), (b"", b""))
        log = self.log_texts()
        self.assertEqual(log[0], '[TAP] To: 1001,1002. Message: "%s мир it\'s" via 5551234' % PRIVET)
        self.assertEqual(log.count(log[0]), 3)
        for path in (self.transcript_path, self.log_path()):
            with open(path, "rb") as raw:
                self.assertNotIn(b"tapsec", raw.read())

    def test_a_wrong_password_is_reported_once_and_never_redialled(self):
        for bye in (False, True):
            run, terminal = self.call("pager:tap", "-p", "1001,1002", "--phone", "5551234", "--com", "3", "Disk full",
                                      password=b"right", bye_to_wrong_password=bye)
            self.assertStatus(run, NOT_DELIVERED)
            self.assertEqual(terminal.passwords, [b""] if bye else [b""] * 3)
            self.assertEqual(terminal.pages, [])
            err = run.stderr.decode()
            # The error once, with the way to put it right; then the pages, none of them kept.
            self.assertIn("velqo: %s: %s\n  %svelqo --configure\n" % (msg(22), msg(176), msg(236)), err)
            self.assertEqual(err.count("velqo --configure"), 1, err)
            self.assertEqual([(r["pager"], r["outcome"], r["cause"], r["fate"]) for r in self.transcript()
                              if r.get("result") == "page"],
                             [(pager, "refused-permanent", "logon-refused", "dropped") for pager in ("1001", "1002")])
            # Nothing is kept, so the timer's retry never calls with the same password.
            retry, again = self.call("--retry", password=b"right")
            self.assertStatus(retry, DONE)
            self.assertEqual(again.received, b"")

    def test_the_port_and_phone_of_the_last_send_and_a_busy_line(self):
        run, terminal = self.call("pager:tap", "-p", "1001", "--phone", "5551234", "--com", "3", "first")
        self.assertStatus(run, DONE)
        run, terminal = self.call("pager:tap", "-p", "1002", "second", dial_answer=b"BUSY")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(terminal.commands, [b"ATZ", b"ATDP5551234", b"ATH0"])
        self.assertIn(("velqo: %s: %s" % (msg(22), msg(172))).encode(), run.stderr)
        listing = self.velqo("--outbox", transcript=False)
        self.assertStatus(listing, DONE)
        self.assertEqual([line.split("  ")[0] for line in listing.stdout.decode().splitlines()], ["TAP 1002"])

    def test_a_bad_option_exits_2_and_calls_nobody(self):
        for words, error in ((["--speed", "fast"], msg(116) + " --speed fast"),
                             (["--password", "pw"], msg(113) + " --password"),
                             (["--framing", "--cut", "5"], msg(114) + " --framing")):
            run, terminal = self.call("pager:tap", "-p", "1", "--phone", "5", "--com", "3", *words, "x")
            self.assertStatus(run, BAD_OPTIONS)
            err = run.stderr.decode().splitlines()
            self.assertEqual(err[0], "velqo: %s: %s" % (msg(22), error))
            self.assertTrue(err[1].startswith("  pager:tap [OPTIONS]"), err)
            self.assertEqual(terminal.received, b"")
        # A framing that the form refuses: its own error, nothing sent.
        run, terminal = self.call("pager:tap", "-p", "1", "--phone", "5", "--com", "3", "--framing", "7X1", "x")
        self.assertStatus(run, BAD_OPTIONS)
        self.assertIn(("velqo: %s: %s" % (msg(22), msg(165))).encode(), run.stderr)
        self.assertEqual(terminal.received, b"")


class FolderRuleTest(HostCase):
    """Velqo's own folders must be the user's alone: the settings (and outbox)
    folder or the data folder of the protection key, planted by someone else,
    stops the run before anything is sent (status 1); a state folder or a log
    that is not the user's own only gets nothing written to it."""

    def line(self, server):
        return ["pager:snpp", "-s", "127.0.0.1", "--port", str(server.port), "--timeout", "100", "-p", "1001", "Hi"]

    def plant(self, folder, how):
        """`folder` (a velqo/ folder) as `how` has it; the folder it points to, for a link."""
        if how == "link":
            elsewhere = os.path.join(self.root, "elsewhere-" + os.path.basename(os.path.dirname(folder)))
            os.makedirs(elsewhere, mode=0o777)
            os.chmod(elsewhere, 0o777)
            os.makedirs(os.path.dirname(folder), exist_ok=True)
            os.symlink(elsewhere, folder)
            return "is a symbolic link"
        os.makedirs(folder, exist_ok=True)
        if how == "open":
            os.chmod(folder, 0o777)
            return "is open to group or others (mode 0777)"
        os.chown(folder, 65534, 65534)
        return "belongs to another user"

    def hows(self):
        return ["link", "open"] + (["other"] if os.geteuid() == 0 else [])

    def test_a_settings_or_data_folder_not_the_users_own_stops_the_run_before_anything_is_sent(self):
        folders = {"settings folder": os.path.join(self.config, "velqo"),
                   "data folder (the protection key)": os.path.join(self.root, "data", "velqo")}
        for what, folder in folders.items():
            for how in self.hows():
                with self.subTest(what=what, how=how):
                    why = self.plant(folder, how)
                    with PagingServer() as server:
                        run = self.velqo(*self.line(server))
                    self.assertStatus(run, 1)
                    self.assertEqual(server.conversations, [])
                    self.assertEqual(run.stderr, ("velqo: the %s %s %s: nothing is sent until it is the user's own, "
                                                  "closed to others (chmod 700)\n" % (what, folder, why)).encode())
                    self.assertFalse(os.path.exists(self.log_path()))
                    (os.unlink if os.path.islink(folder) else shutil.rmtree)(folder)

    def test_a_state_folder_not_the_users_own_gets_nothing_and_the_page_goes(self):
        folder = os.path.join(self.state, "velqo")
        for how in self.hows():
            with self.subTest(how=how):
                why = self.plant(folder, how)
                with PagingServer() as server:
                    run = self.velqo(*self.line(server))
                self.assertStatus(run, DONE)
                self.assertEqual(server.paged(b"1001"), 1)
                self.assertEqual(run.stderr, ("velqo: the state folder %s %s: nothing is written there (no "
                                              "histories, nor the send log of an installed velqo)\n"
                                              % (folder, why)).encode())
                target = os.path.realpath(folder)
                self.assertEqual(os.listdir(target), [])
                (os.unlink if os.path.islink(folder) else shutil.rmtree)(folder)

    def test_a_log_that_is_a_link_or_open_to_others_is_not_written_and_said_once(self):
        victim = os.path.join(self.root, "victim")
        for how, why in (("link", "is a symbolic link"), ("open", "is open to group or others (mode 0644)")):
            with self.subTest(how=how):
                with open(victim, "wb") as out:
                    out.write(b"keep\n")
                if how == "link":
                    os.symlink(victim, self.log_path())
                else:
                    with open(self.log_path(), "wb"):
                        pass
                    os.chmod(self.log_path(), 0o644)
                with PagingServer() as server:
                    run = self.velqo(*self.line(server), "--", "two", "lines")
                self.assertStatus(run, DONE)
                self.assertEqual(server.paged(b"1001"), 1)
                self.assertEqual(run.stderr, ("velqo: the send log %s %s: it is not written\n"
                                              % (self.log_path(), why)).encode())
                with open(victim, "rb") as kept:
                    self.assertEqual(kept.read(), b"keep\n")
                if how == "open":
                    self.assertEqual(os.path.getsize(self.log_path()), 0)
                os.unlink(self.log_path())



if __name__ == "__main__":
    unittest.main()
