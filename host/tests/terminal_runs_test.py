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

    def wait_for(self, text, gone=False):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            screen = self.screen()
            if (text in screen) != gone:
                return screen
            time.sleep(0.05)
        self.case.fail("the screen never %s %r:\n%s" % ("lost" if gone else "showed", text, self.screen()))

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
    def test_menu_wraps_and_opens_the_viewer_on_a_missing_log(self):
        term = Terminal(self, [], terminal_env(self))
        screen = term.wait_for("Velqo 1.2")
        for item in (msg(33), msg(34), msg(61), msg(69), msg(77)):
            self.assertIn(item, screen)
        term.keys("Up")  # from the first item round to the last, the outbox
        term.keys("Up")  # the log viewer
        term.keys("Enter")
        screen = term.wait_for("Cannot open")
        self.assertIn(self.log_path(), screen)
        self.assertIn("No such file or directory", screen)
        term.keys("q")
        term.leave()

    def test_f1_shows_the_menu_help_topic(self):
        term = Terminal(self, [], terminal_env(self))
        term.wait_for("Velqo 1.2")
        term.keys("F1")
        screen = term.wait_for("Help: Contents")
        self.assertNotIn("~", screen)  # links are shown as their text
        term.keys("Escape")
        term.wait_for("Help: Contents", gone=True)
        term.wait_for("Velqo 1.2")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)

    def test_esc_closes_the_menu(self):
        term = Terminal(self, [], terminal_env(self))
        term.wait_for("Velqo 1.2")
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)


class LogViewerTerminalTest(HostCase):
    def test_the_log_shows_its_letters_and_scrolls(self):
        lines = ["01/02  03:04:%02d  line %d %s" % (n % 60, n, PRIVET) for n in range(60)]
        with open(self.log_path(), "wb") as log:
            log.write(cp866("\r\n".join(lines) + "\r\n"))
        term = Terminal(self, ["pager:logfile"], terminal_env(self))
        screen = term.wait_for("line 0 " + PRIVET)
        self.assertNotIn("line 59 ", screen)
        term.keys("End")
        screen = term.wait_for("line 59 " + PRIVET)
        self.assertNotIn("line 0 ", screen)
        term.keys("F10")
        term.wait_for("Velqo 1.2")  # the verb's viewer closes onto the main menu
        term.keys("Escape")
        self.assertEqual(term.exit_status(), 0)


    def test_reply_crs_show_as_nothing_wide_lines_scroll_and_text_is_found(self):
        lines = ["01/02  03:04:%02d  \u251c\u2500\u2500\u2500 PAGE %d. Server response: 250 OK\r" % (n % 60, n)
                 for n in range(80)]
        lines[3] = "01/02  03:04:05  wide " + "=" * 200 + " TAIL-MARK"
        with open(self.log_path(), "wb") as log:
            log.write(cp866("\r\n".join(lines) + "\r\n"))
        term = Terminal(self, ["pager:logfile"], terminal_env(self))
        screen = term.wait_for("PAGE 0. Server response: 250 OK")
        self.assertNotIn("250 OK?", screen)  # the CR a reply leaves before CR LF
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
        item order and wraps to the pager ids (2)."""
        self.tab(term, 6)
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
            term.wait_for("SEND")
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

    def test_an_error_box_for_a_form_sent_empty(self):
        term = Terminal(self, [], terminal_env(self))
        self.open_form(term)
        self.tab(term, 4)
        term.keys("Enter")
        screen = term.wait_for(msg(25))
        self.assertIn("[ OK ]", screen)
        self.assertIn(msg(22), screen)
        term.keys("Enter")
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

    def test_history_comes_back_with_ctrl_down(self):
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
        term.wait_for("Probe")
        term.keys("C-y", "C-Down")
        term.wait_for("remembered " + PRIVET)
        term.keys("Enter")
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
        term.keys("Right", "Enter")
        self.assertEqual(term.exit_status(), 0)
        self.assertIn("box 1", self.probe_lines())


if __name__ == "__main__":
    unittest.main()
