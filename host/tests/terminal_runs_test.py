"""velqo in a real terminal: tmux runs it, send-keys types, capture-pane
reads the screen. Each test starts its own tmux server (its own -L socket)
and kills it at the end; every wait is bounded."""
import os
import shlex
import subprocess
import time
import unittest

from host_support import NOT_DELIVERED, VELQO, HostCase, PagingServer, ProbeCase, cp866, msg

WAIT = 15  # seconds for the screen to show what a test waits for
PRIVET = "Привет"


class Terminal:
    def __init__(self, case, args, env, size=(100, 30)):
        self.case = case
        self.socket = "velqo-test-%d-%d" % (os.getpid(), int(time.monotonic() * 1000))
        self.status_file = os.path.join(case.root, "exit-status")
        command = " ".join(shlex.quote(a) for a in [VELQO, "--plugin", case.module] + list(args))
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items())
        # The pane stays after velqo ends, so that what it printed can be read;
        # killing the tmux server ends the wait.
        script = "env %s %s; echo $? > %s; sleep %d" % (exports, command, shlex.quote(self.status_file), WAIT * 4)
        self.tmux("new-session", "-d", "-x", str(size[0]), "-y", str(size[1]), "-s", "t", script)
        case.addCleanup(self.close)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=10)

    def close(self):
        self.tmux("kill-server")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t").stdout.decode("utf-8", errors="replace")

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))

    def backgrounds(self):
        """The background colour of every cell, row by row: the number of its
        SGR code (40 to 47), or None for the terminal's own."""
        raw = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "t").stdout.decode("utf-8", errors="replace")
        rows, background = [], None
        for line in raw.split("\n"):  # what a row sets holds on in the next
            cells, at = [], 0
            while at < len(line):
                if line.startswith("\x1b[", at):
                    end = at + 2
                    while end < len(line) and not line[end].isalpha():
                        end += 1
                    codes = [int(c) if c.isdigit() else 0 for c in line[at + 2:end].split(";")]
                    for code in codes:
                        if code in (0, 49):
                            background = None
                        elif 40 <= code <= 47:
                            background = code
                    at = end + 1
                    continue
                cells.append(background)
                at += 1
            rows.append(cells)
        return rows

    def wait_until(self, check, what):
        """Polls `check(screen)` until it holds."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            screen = self.screen()
            if check(screen):
                return screen
            time.sleep(0.05)
        self.case.fail("the screen never showed %s:\n%s" % (what, self.screen()))

    def row(self, number, screen=None):
        """One row of the screen; -1 is the bottom one."""
        rows = (screen or self.screen()).split("\n")
        if rows and rows[-1] == "":
            rows.pop()
        return rows[number]

    def wait_for(self, text, gone=False):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            screen = self.screen()
            if (text in screen) != gone:
                return screen
            time.sleep(0.05)
        self.case.fail("the screen never %s %r:\n%s" % ("lost" if gone else "showed", text, self.screen()))

    def wait_for_row(self, text, row, row_text):
        """The screen once it shows `text` and its row `row` holds `row_text`:
        a screen is drawn in pieces, so its title may come before its key bar."""
        return self.wait_until(lambda screen: text in screen and row_text in self.row(row, screen),
                               "%r with %r on row %d" % (text, row_text, row))

    def leave(self, status=0):
        """The plugin's main menu comes back after an action; Esc there ends
        velqo, with `status`."""
        self.wait_for("Velqo 1.2")
        self.keys("Escape")
        self.case.assertEqual(self.exit_status(), status)

    def exit_status(self):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as status:
                    text = status.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        self.case.fail("velqo did not end:\n" + self.screen())


def terminal_env(case):
    env = case.env()
    return {k: env[k] for k in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "HOME", "VELQO_PROBE_OUT",
                                 "LANG")}


class MainMenuTerminalTest(HostCase):
    def openings(self):
        return [(e["entry"], e.get("open_from")) for e in self.transcript() if "entry" in e]

    def test_menu_wraps_and_opens_the_viewer_on_a_missing_log(self):
        term = Terminal(self, ["--transcript", self.transcript_path], terminal_env(self))
        screen = term.wait_for("Velqo 1.2")
        for item in (msg(33), msg(34), msg(61), msg(69), msg(77), msg(161), msg(181)):
            self.assertIn(item, screen)
        term.keys("Up")  # from the first item round to the last, the WCTP form
        term.keys("Down")  # and back round to the first
        for _ in range(3):
            term.keys("Down")  # SMTP, DTMF, the log viewer
        term.keys("Enter")
        screen = term.wait_for("Cannot open")
        self.assertIn(self.log_path(), screen)
        self.assertIn("No such file or directory", screen)
        term.keys("q")
        term.leave()  # the plugin opened again, as from the plugins menu
        self.assertEqual(self.openings(), [("OpenPlugin", 0), ("returned", None)] * 2)

    def test_a_command_line_opening_comes_back_as_from_the_plugins_menu(self):
        term = Terminal(self, ["--transcript", self.transcript_path, "pager:smtp"], terminal_env(self))
        term.wait_for("Gate:")
        term.keys("Escape")
        term.wait_for("Velqo 1.2")  # the verb's form closes onto the main menu
        term.keys("Down", "Enter")
        term.wait_for("Gate:")
        term.keys("Escape")
        term.leave()
        self.assertEqual(self.openings(), [("OpenPlugin", 4), ("returned", None), ("OpenPlugin", 0),
                                           ("returned", None)])

    def test_f1_shows_the_menu_help_topic_and_follows_its_links(self):
        term = Terminal(self, [], terminal_env(self))
        term.wait_for("Velqo 1.2")
        term.keys("F1")
        screen = term.wait_for_row("Help: Contents", -1, "Tab: link")
        self.assertNotIn("~", screen)  # links are shown as their text
        term.keys("Tab", "Enter")  # past the first link, SNPP, to the second
        term.wait_for("Help: SMTP")
        term.keys("BSpace")
        term.wait_for("Help: Contents")
        term.keys("Escape")
        term.wait_for("Help: Contents", gone=True)
        term.wait_for("Velqo 1.2")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)

    def test_esc_or_f10_closes_the_menu_that_shows_its_keys(self):
        for key in ("Escape", "F10"):
            with self.subTest(key=key):
                term = Terminal(self, [], terminal_env(self))
                screen = term.wait_for_row("Velqo 1.2", -1, "Enter: choose  Esc F10: close  F1: help")
                self.assertEqual(term.row(-1, screen).strip(), "Enter: choose  Esc F10: close  F1: help")
                term.keys(key)
                self.assertEqual(term.exit_status(), 0)
                os.remove(term.status_file)
                term.close()

    def test_the_hosts_own_words_in_russian(self):
        term = Terminal(self, ["--lang", "ru"], terminal_env(self))
        screen = term.wait_for_row("Velqo 1.2", -1, "Enter: выбрать")
        term.keys("F1")
        screen = term.wait_for_row("Справка: Contents", -1, "Tab: ссылка")
        term.keys("Escape")
        term.wait_for("Справка: Contents", gone=True)
        term.keys("Down", "Down", "Down", "Enter")  # the send log's viewer
        screen = term.wait_for("PgUp PgDn Home End: листать")
        term.keys("q")
        term.leave()

    def test_everything_is_drawn_again_when_the_terminal_changes_size(self):
        term = Terminal(self, [], terminal_env(self), size=(40, 6))
        screen = term.wait_for("Velqo 1.2")
        self.assertNotIn(msg(69), screen)  # five rows above the key bar hold three items
        term.resize(100, 30)
        screen = term.wait_for_row(msg(69), 29, "Enter: choose")
        colours = term.backgrounds()
        self.assertEqual(colours[0][99], 46, "the top bar spans the screen")
        self.assertEqual(colours[28][99], 44, "the backdrop fills the screen")
        term.keys("F1")
        term.wait_for("Help: Contents")
        term.resize(70, 20)
        screen = term.wait_until(lambda screen: "Tab: link" in term.row(19, screen),
                                 "the help's keys on its new bottom row")
        self.assertNotIn("Velqo 1.2", screen)  # the menu under the help stays under it
        term.keys("Escape")
        screen = term.wait_until(lambda screen: "Enter: choose" in term.row(19, screen), "the menu's key bar")
        menu = [row for row in screen.split("\n") if msg(33) in row]
        self.assertEqual(len(menu), 1)
        left, right = menu[0].index("║"), menu[0].rindex("║")
        self.assertEqual(left, (70 - (right - left + 1)) // 2, "the menu is centred on the new screen")
        term.keys("Down", "Down", "Down", "Enter")  # the log viewer, the fourth item
        term.wait_for("Cannot open")
        term.resize(90, 25)
        term.wait_until(lambda screen: "F7 /: find" in term.row(24, screen), "the viewer's keys on its new bottom row")
        term.keys("q")
        term.leave()


class LogViewerTerminalTest(HostCase):
    def test_an_old_log_is_converted_once_then_shows_its_letters_and_scrolls(self):
        # An earlier version's log: code page 866, CR LF, the CR a reply leaves before it.
        lines = ["01/02  03:04:%02d  \u251c\u2500\u2500\u2500 line %d %s" % (n % 60, n, PRIVET) for n in range(60)]
        with open(self.log_path(), "wb") as log:
            log.write(cp866("\r\r\n".join(lines) + "\r\n"))
        term = Terminal(self, ["pager:logfile"], terminal_env(self))
        screen = term.wait_for(msg(241))
        self.assertIn(msg(240), screen)
        term.keys("Enter")
        screen = term.wait_for("line 0 " + PRIVET)
        self.assertNotIn("line 59 ", screen)
        term.keys("End")
        screen = term.wait_for("line 59 " + PRIVET)
        self.assertNotIn("line 0 ", screen)
        term.keys("F10")
        term.wait_for("Velqo 1.2")  # the verb's viewer closes onto the main menu
        term.keys("Down", "Down", "Down", "Enter")  # the viewer again: nothing more to convert
        term.wait_for("line 0 " + PRIVET)
        self.assertNotIn(msg(241), term.screen())
        term.keys("F10")
        term.wait_for("Velqo 1.2")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)
        with open(self.log_path(), "rb") as log:
            self.assertEqual(log.read(), "\n".join(lines).encode() + b"\n")


    def test_wide_lines_scroll_and_text_is_found_in_either_case(self):
        lines = ["01/02  03:04:%02d  \u251c\u2500\u2500\u2500 PAGE %d. Server response: 250 OK" % (n % 60, n)
                 for n in range(80)]
        lines[3] = "01/02  03:04:05  wide " + "\u0416" * 200 + " TAIL-MARK"
        lines[75] = "01/02  03:04:05  \u2514\u2500\u2500\u2500 ПРОВЕРКА связи"
        with open(self.log_path(), "wb") as log:
            log.write(("\n".join(lines) + "\n").encode())
        term = Terminal(self, ["pager:logfile"], terminal_env(self))
        screen = term.wait_for("PAGE 0. Server response: 250 OK")
        self.assertNotIn("TAIL-MARK", screen)
        for _ in range(20):
            term.keys("Right")
        screen = term.wait_for("TAIL-MARK")
        self.assertNotIn("PAGE 0.", screen)  # every line moved left with it
        term.keys("Home")
        term.wait_for("PAGE 0. Server")
        term.keys("F7")
        term.wait_for("Find:")
        term.type("page 72.")
        term.keys("Enter")
        screen = term.wait_for("PAGE 72. Server")
        self.assertNotIn("PAGE 71.", screen)
        term.keys("n")
        term.wait_for("Not found: page 72.")
        term.keys("F7")
        term.wait_for("Find:")
        for _ in range(len("page 72.")):
            term.keys("BSpace")
        term.type("проверка СВЯЗИ")
        term.keys("Enter")
        screen = term.wait_for("ПРОВЕРКА связи")
        self.assertNotIn("PAGE 74.", screen)
        term.keys("q")
        term.wait_for("Velqo 1.2")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)


class SnppTerminalTest(HostCase):
    def open_form(self, term):
        term.wait_for("Velqo 1.2")
        term.keys("Enter")
        term.wait_for("Pager id(s):")

    def tab(self, term, times):
        for _ in range(times):
            term.keys("Tab")

    def fill(self, term, port, timeout):
        """The focus starts on the first code page button (34); Tab goes in
        item order, through the buttons and the login below them (41, 43),
        and wraps to the pager ids (2)."""
        self.tab(term, 8)
        term.type("1001")
        self.tab(term, 1)
        term.type("127.0.0.1")
        self.tab(term, 1)
        term.type(str(port))
        self.tab(term, 5)
        term.type(str(timeout))
        self.tab(term, 6)
        term.type(PRIVET + " from the terminal")
        self.tab(term, 1)
        term.keys("Space")  # no dial-up
        self.tab(term, 2)
        term.keys("Space")  # no ping
        screen = term.wait_for("[ ] Ping")
        self.assertIn("127.0.0.1", screen)
        self.assertIn(PRIVET + " from the terminal", screen)
        self.tab(term, 5)  # onto Send

    def test_a_page_sent_from_the_form_with_its_status_boxes(self):
        with PagingServer() as server:
            term = Terminal(self, [], terminal_env(self))
            self.open_form(term)
            self.fill(term, server.port, 400)
            term.keys("Enter")
            screen = term.wait_for("PAGE 1001")
            self.assertIn("Sending", screen)
            self.assertNotIn("Pager id(s):", screen)  # the dialog went when it closed
            self.assertNotIn("Tab:", term.row(-1, screen))  # and so did its key bar
            term.wait_for("SEND")
            # Back in the main menu, the bottom line tells what got through
            # until the next key.
            term.wait_until(lambda screen: "Velqo 1.2" in screen and term.row(-1, screen).strip() == "1 page accepted",
                            "the send's result")
            term.keys("Down")
            term.wait_until(lambda screen: "Enter: choose" in term.row(-1, screen), "the key bar again")
            term.leave()
        self.assertEqual(server.conversations[0][0], b"PAGE 1001")
        self.assertEqual(server.conversations[0][1], b"MESS  " + (PRIVET + " from the terminal").encode("cp1251")
                         + b" ")
        self.assertEqual(self.log_texts()[0],
                         '[SMPP] To: 1001. Message: " %s from the terminal" via 127.0.0.1' % PRIVET)

    def test_esc_during_a_send_reaches_the_plugin(self):
        with PagingServer() as server:
            term = Terminal(self, [], terminal_env(self))
            self.open_form(term)
            self.fill(term, server.port, 1500)
            term.keys("Enter")
            term.wait_for("PAGE 1001")
            term.keys("Escape")
            screen = term.wait_for(msg(32))
            self.assertIn("[ OK ]", screen)
            term.keys("Enter")
            # Then the box of what was not delivered, whole on the screen.
            screen = term.wait_for(msg(78))
            self.assertIn("SNPP 1001: " + msg(82), screen)
            self.assertIn(msg(84), screen)
            term.keys("Enter")
            term.leave(NOT_DELIVERED)
        self.assertNotIn(b"SEND", server.conversations[0])

    def test_a_key_pressed_during_a_send_leaves_the_error_box_open(self):
        with PagingServer(replies=False) as server:
            term = Terminal(self, ["--transcript", self.transcript_path], terminal_env(self))
            self.open_form(term)
            self.fill(term, server.port, 1500)
            term.keys("Enter")
            screen = term.wait_for("gateway ready")
            self.assertNotIn("ready?", screen)  # the reply's CR LF is drawn as nothing
            term.keys("Enter")  # while the plugin waits for the reply to PAGE
            screen = term.wait_for(msg(30))
            self.assertIn("[ OK ]", screen)
            self.assertIn(msg(104) + "127.0.0.1" + msg(105) + str(server.port), screen)
            self.assertFalse([box for box in self.calls("message") if box["buttons"]], "the box closed by itself")
            term.keys("Enter")
            term.wait_for(msg(78))  # then the box of what was not delivered
            term.keys("Enter")
            term.leave(NOT_DELIVERED)
        self.assertIn(msg(22) + ": " + msg(8), self.log_texts())

    def test_a_dial_up_that_cannot_be_made_brings_the_form_back_and_it_opens_as_it_was_sent(self):
        with PagingServer() as server:
            term = Terminal(self, ["--transcript", self.transcript_path], terminal_env(self))
            self.open_form(term)
            self.tab(term, 8)  # past the buttons and the login to the pager ids
            term.type("1001")
            self.tab(term, 1)
            term.type("127.0.0.1")
            self.tab(term, 1)
            term.type(str(server.port))
            self.tab(term, 5)
            term.type("400")
            self.tab(term, 6)
            term.type("Disk full")
            self.tab(term, 3)
            term.keys("Space")  # no ping; "Dial up before sending" stays on, with no entry to dial
            self.tab(term, 5)
            term.keys("Enter")
            screen = term.wait_for(msg(23))
            self.assertIn(msg(108), screen)
            term.keys("Enter")
            # The same form again, filled in, the focus on the check box that failed.
            screen = term.wait_for("Pager id(s):")
            for typed in ("1001", "127.0.0.1", str(server.port), "Disk full", "[x] " + msg(18), "[ ] " + msg(29)):
                self.assertIn(typed, screen)
            term.keys("Space")
            term.wait_for("[ ] " + msg(18))
            self.tab(term, 7)  # from the dial-up check box onto Send
            term.keys("Enter")
            term.wait_until(lambda screen: "Velqo 1.2" in screen and term.row(-1, screen).strip() == "1 page accepted",
                            "the send's result")
            # The next opening has the check boxes as the send left them, and empty edits.
            term.keys("Enter")
            screen = term.wait_for("Pager id(s):")
            self.assertIn("[ ] " + msg(18), screen)
            self.assertIn("[ ] " + msg(29), screen)
            self.assertNotIn("Disk full", screen)
            term.keys("Escape")
            term.leave()
        self.assertEqual(len(server.conversations), 1)
        dialogs = [d["opened"] for d in self.calls("dialog")]
        self.assertEqual([(d[30]["selected"], d[32]["selected"]) for d in dialogs], [(1, 1), (1, 0), (0, 0)])
        self.assertEqual([i for i, item in enumerate(dialogs[1]) if item.get("focus")], [30])
        self.assertEqual((dialogs[1][2]["data"], dialogs[1][28]["data"], dialogs[2][2]["data"]), ("1001", "Disk full", ""))
        # An answers file still sees the form as its first opening has it.
        run = self.velqo("pager:snpp", answers="esc\nmenu esc\n")
        self.assertStatus(run, 0)
        dialog, = self.calls("dialog")
        self.assertEqual((dialog["opened"][30]["selected"], dialog["opened"][32]["selected"]), (1, 1))

    def test_a_message_from_the_editor_shows_from_its_start(self):
        text = "Start of a message from the editor, longer than its field, up to its END-MARK"
        path = os.path.join(self.root, "message.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        term = Terminal(self, ["--editor", path], terminal_env(self))
        self.open_form(term)
        screen = term.wait_for("Start of a message")
        self.assertNotIn("END-MARK", screen)
        term.keys("Escape")
        term.leave()

    def test_an_error_box_for_a_form_sent_empty_then_the_form_again(self):
        term = Terminal(self, [], terminal_env(self))
        self.open_form(term)
        self.tab(term, 4)
        term.keys("Enter")
        screen = term.wait_for(msg(25))
        self.assertIn("[ OK ]", screen)
        self.assertIn(msg(22), screen)
        term.keys("Enter")
        term.wait_for("Pager id(s):")  # back, the focus on the server that is not given
        term.type("127.0.0.1")
        term.wait_for("127.0.0.1")
        term.keys("Escape")
        term.leave()
        self.assertEqual(self.log_texts(), [msg(22) + ": " + msg(25)])


class SmtpTerminalTest(HostCase):
    def test_a_form_taller_than_the_terminal_scrolls_to_its_focus(self):
        term = Terminal(self, ["pager:smtp"], terminal_env(self), size=(80, 24))
        screen = term.wait_for("Gate:")
        self.assertIn("Send a page", screen)
        self.assertNotIn("╚", screen)  # 25 rows: the frame's bottom edge is off the screen
        for _ in range(11):  # from the first mode button to Send
            term.keys("Tab")
        screen = term.wait_for("╚")
        self.assertNotIn("Send a page", screen)  # scrolled down by a row to show the focus and below
        self.assertIn("[ OK ]", screen)
        term.keys("Enter")
        term.wait_for(msg(45))
        term.keys("Enter")
        term.wait_for("Gate:")  # the form again, for the field that is missing
        term.keys("Escape")
        term.wait_for("Velqo 1.2")  # the verb's form closes onto the main menu
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)


class ScriptedInTerminalTest(HostCase):
    def test_esc_stops_a_scripted_send_started_from_a_terminal(self):
        with PagingServer() as server:
            answers = os.path.join(self.root, "page.txt")
            with open(answers, "w", encoding="utf-8") as out:
                out.write("menu 0\nset 2 1001\nset 4 127.0.0.1\nset 6 %d\nset 16 1500\nset 28 text\n"
                          "check 30 0\ncheck 32 0\npress 38\n" % server.port)
            term = Terminal(self, ["--answers", answers], terminal_env(self))
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline and not (server.conversations and server.conversations[0]):
                time.sleep(0.05)
            self.assertEqual(server.conversations[0][:1], [b"PAGE 1001"])
            term.keys("Escape")
            self.assertEqual(term.exit_status(), NOT_DELIVERED)
            term.wait_for("velqo: %s: %s" % (msg(22), msg(32)))
        self.assertNotIn(b"SEND", server.conversations[0])


class ProbeTerminalTest(ProbeCase):
    def items(self):
        found = {}
        for fact in self.probe_lines():
            words = fact.split(" ")
            if words[0] == "item" and len(words) == 4:
                found[int(words[1])] = (words[2], words[3])
        return found

    def test_typing_in_every_kind_of_item(self):
        term = Terminal(self, ["probe:dialog"], terminal_env(self))
        screen = term.wait_for("Probe")
        self.assertIn("[x] First", screen)
        self.assertIn("(•) Alpha", screen)
        self.assertIn("*******", screen)  # the password edit's text stays hidden
        self.assertNotIn("hunter2", screen)
        term.keys("C-y")
        term.type(PRIVET)
        term.keys("Tab")
        term.type("pw")
        term.keys("Down", "Space")  # First off
        term.keys("Right", "Down", "Space")  # Beta on
        term.keys("Down")  # onto the short edit
        term.type("abcdefghijklmnop")
        screen = term.wait_for("jklmnop")
        self.assertNotIn("abcdefghi", screen)  # a narrow edit scrolls
        term.keys("Down", "Enter")  # OK
        self.assertEqual(term.exit_status(), 0)
        items = self.items()
        self.assertIn("result 14", self.probe_lines())
        self.assertEqual(items[2][1], cp866(PRIVET).hex())
        self.assertEqual(items[4][1], b"hunter2pw".hex())
        self.assertEqual(items[6][0], "0")
        self.assertEqual((items[8][0], items[9][0], items[10][0]), ("0", "1", "1"))
        self.assertEqual(items[13][1], b"abcdefghijklmnop".hex())

    def test_a_field_shows_its_start_when_the_cursor_leaves_it(self):
        term = Terminal(self, ["probe:dialog"], terminal_env(self))
        term.wait_for("Probe")
        for _ in range(8):  # from the name edit onto the short one
            term.keys("Tab")
        term.type("abcdefghijklmnop")
        term.wait_for("jklmnop")
        term.keys("Tab")
        screen = term.wait_for("abcdefgh")
        self.assertNotIn("jklmnop", screen)
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)

    def test_characters_that_code_page_866_lacks_are_refused_and_said_so(self):
        term = Terminal(self, ["probe:dialog"], terminal_env(self), size=(100, 30))
        term.wait_for("Probe")
        term.keys("C-y")
        term.type("a€b")
        term.wait_until(lambda screen: '"€" cannot be typed here' in term.row(-1, screen), "the notice")
        term.keys("Tab")  # leaving the field ends the notice
        term.wait_until(lambda screen: term.row(-1, screen).strip().startswith("Tab: next"), "the keys again")
        term.type("pässwörd")
        screen = term.wait_until(lambda screen: "The password did not take" in term.row(-1, screen),
                                 "the password's notice")
        self.assertNotIn("ä", screen)
        self.assertNotIn("ö", screen)
        self.assertIn("*" * len("hunter2psswrd"), screen)
        for _ in range(8):  # onto OK
            term.keys("Tab")
        term.keys("Enter")
        self.assertEqual(term.exit_status(), 0)
        self.assertEqual(self.items()[2][1], b"ab".hex())
        self.assertEqual(self.items()[4][1], b"hunter2psswrd".hex())

    def test_a_size_changed_while_the_plugin_works_is_taken_at_its_next_call(self):
        term = Terminal(self, ["probe:later"], terminal_env(self), size=(60, 12))
        term.wait_for("Waiting")
        term.resize(100, 30)
        with open(self.probe_out + ".go", "w"):
            pass
        screen = term.wait_for("Probe")
        colours = term.backgrounds()
        self.assertEqual((colours[0][99], colours[28][99]), (46, 44), "the backdrop fills the new screen")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)

    def test_keys_typed_before_a_dialog_opens_are_dropped(self):
        term = Terminal(self, ["probe:later"], terminal_env(self))
        term.wait_for("Waiting")
        term.type("typed ahead")
        term.screen()  # a round trip: the keys have gone to the terminal
        with open(self.probe_out + ".go", "w"):
            pass
        screen = term.wait_for("Probe")
        self.assertNotIn("typed", screen)
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)
        self.assertEqual(self.items()[2][1], b"start".hex())

    def test_a_menu_closes_with_f10(self):
        term = Terminal(self, ["probe:menu"], terminal_env(self))
        term.wait_for("Probe menu")
        term.keys("F10")
        self.assertEqual(term.exit_status(), 0)
        self.assertEqual(self.probe_lines()[0], "kind interactive")
        self.assertIn("menu -1", self.probe_lines())

    def test_history_comes_back_with_ctrl_down_alt_down_or_f4(self):
        term = Terminal(self, ["probe:dialog"], terminal_env(self))
        term.wait_for("Probe")
        term.keys("C-y")
        term.type("remembered " + PRIVET)
        term.keys("Enter", "Tab")  # Enter on an edit moves on; then onto OK
        for _ in range(7):
            term.keys("Tab")
        term.keys("Enter")
        self.assertEqual(term.exit_status(), 0)
        self.assertIn("result 14", self.probe_lines())
        os.remove(self.probe_out)
        os.remove(term.status_file)
        term.close()

        term = Terminal(self, ["probe:dialog"], terminal_env(self))
        screen = term.wait_for_row("Probe", -1, "Ctrl-Down F4: history")  # the key bar of an edit with a history
        term.keys("C-y")
        for key in ("C-Down", "M-Down", "F4"):
            term.keys(key)
            screen = term.wait_for_row("remembered " + PRIVET, -1, "Enter: take")
            term.keys("Escape")
            term.wait_for("remembered " + PRIVET, gone=True)
        term.keys("F4", "Enter")
        term.keys("Tab")
        term.wait_until(lambda screen: "history" not in term.row(-1, screen), "the password edit's keys")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)
        self.assertEqual(self.items()[2][1], cp866("remembered " + PRIVET).hex())

    def test_a_note_waits_until_the_screen_is_given_back(self):
        folder = os.path.join(self.state, "velqo")
        os.makedirs(folder, mode=0o700)
        with open(os.path.join(folder, "probe_history"), "w", encoding="utf-8") as out:
            out.write("price 5€\n")
        term = Terminal(self, ["probe:dialog"], terminal_env(self), size=(200, 30))
        term.wait_for("Probe")
        term.keys("C-y", "C-Down")
        screen = term.wait_for("price 5?")
        self.assertNotIn("lacks", screen)
        term.keys("Enter")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)
        screen = term.wait_for("probe_history: 1 character that code page 866 lacks became")
        self.assertNotIn("Probe", screen)
        self.assertEqual(self.items()[2][1], b"price 5?".hex())

    def test_a_box_with_buttons_waits_for_one(self):
        term = Terminal(self, ["probe:boxes"], terminal_env(self))
        screen = term.wait_for("[ Give up ]")
        self.assertIn("Something failed", screen)
        self.assertIn("[ Retry ]", screen)
        self.assertIn("Sending", screen)  # the status box under it stays
        # It took the place of the wider one before it, which left nothing behind.
        self.assertNotIn("wider", screen)
        self.assertEqual([row.count("╔") for row in screen.split("\n") if "Sending" in row], [1])
        self.assertEqual(len([row for row in screen.split("\n") if "╚" in row]), 1)
        term.keys("Right", "Enter")
        self.assertEqual(term.exit_status(), 0)
        self.assertIn("box 1", self.probe_lines())

    def test_boxes_are_drawn_again_when_the_terminal_changes_size(self):
        term = Terminal(self, ["probe:boxes"], terminal_env(self), size=(60, 12))
        term.wait_for("[ Give up ]")
        term.resize(100, 30)
        screen = term.wait_until(lambda screen: "Something failed" in screen and term.backgrounds()[29][99] == 44,
                                 "the boxes on the whole backdrop")
        rows = screen.split("\n")
        # Both boxes are centred on the new screen, the box with buttons over the other.
        self.assertEqual([(number, row.index("╔")) for number, row in enumerate(rows) if "Sending" in row], [(12, 35)])
        self.assertEqual([(number, row.index("Something")) for number, row in enumerate(rows) if "Something" in row],
                         [(14, 41)])
        self.assertEqual(term.backgrounds()[0][99], 46)
        term.keys("Enter")
        self.assertEqual(term.exit_status(), 0)
        self.assertIn("box 0", self.probe_lines())


if __name__ == "__main__":
    unittest.main()
