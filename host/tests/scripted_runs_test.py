"""velqo driven through --answers: the plugin's routes, the transcript, the
history lists, the editor's text and the exit statuses."""
import json
import os
import shutil
import unittest

from host_support import (BAD_OPTIONS, DONE, FILE_ERROR, MISFIT, NO_ENTRY, NOT_DELIVERED, RAN_OUT, STUB, WONT_LOAD,
                          HostCase, MailSink, PagingServer, ProbeCase, TapTerminal, cp866, linked_pty, msg,
                          read_pending)

PRIVET = "Привет"


class MainMenuTest(HostCase):
    def test_menu_offers_the_routes_and_esc_runs_nothing(self):
        run = self.velqo(answers="menu esc\n")
        self.assertStatus(run, DONE)
        entries = self.transcript()
        self.assertEqual(entries[0], {"entry": "OpenPlugin", "open_from": 0, "item": 0})
        menu = entries[1]
        self.assertEqual(menu["call"], "menu")
        self.assertEqual(menu["title"], "Velqo 1.2")
        self.assertEqual(menu["flags"], 2)
        self.assertEqual([i["text"] for i in menu["items"]],
                         [msg(33), msg(34), msg(61), msg(69), msg(77), msg(161), msg(181)])
        self.assertEqual(menu["result"], -1)
        self.assertEqual(entries[-1], {"entry": "returned"})
        self.assertEqual(len(self.calls()), 1)

    def test_log_viewer_opens_send_log_beside_the_module(self):
        with open(self.log_path(), "wb") as log:
            log.write(cp866("01/02  03:04:05  [SMPP] To: 1. Message: \"Привет\" via localhost\r\n"))
        run = self.velqo(answers="menu 3\n")
        self.assertStatus(run, DONE)
        viewer = self.calls("viewer")
        self.assertEqual(len(viewer), 1)
        self.assertEqual(viewer[0]["path"], self.log_path())
        self.assertIsNone(viewer[0]["title"])
        self.assertTrue(viewer[0]["result"])

    def test_missing_log_is_still_handed_to_the_viewer(self):
        run = self.velqo(answers="menu 3\n")
        self.assertStatus(run, DONE)
        self.assertEqual([c["call"] for c in self.calls()], ["menu", "viewer"])
        self.assertFalse(self.calls("viewer")[0]["result"])

    def test_logfile_verb_views_the_log_then_shows_the_menu(self):
        run = self.velqo("pager:LogFile", answers="menu esc\n")
        self.assertStatus(run, DONE)
        self.assertEqual(self.transcript()[0]["item"], "LogFile")
        self.assertEqual([c["call"] for c in self.calls()], ["viewer", "menu"])

    def test_logfile_into_a_pipe_writes_the_log_there(self):
        log = "01/02  03:04:05  [SMPP] To: 1. Message: \"Привет\" via localhost\n".encode()
        # (the log as it stands, what the standard output gets, the status)
        for present, printed, status in ((None, b"", DONE), (log, log, DONE), ("folder", b"", FILE_ERROR)):
            if os.path.isdir(self.log_path()):
                os.rmdir(self.log_path())
            elif os.path.exists(self.log_path()):
                os.unlink(self.log_path())
            if present == "folder":
                os.mkdir(self.log_path())
            elif present is not None:
                with open(self.log_path(), "wb") as out:
                    out.write(present)
            run = self.velqo("pager:logfile")
            self.assertStatus(run, status)
            self.assertEqual(run.stdout, printed)
            self.assertEqual(self.calls("menu"), [])
        self.assertIn(b"send.log", run.stderr)

    def test_other_words_after_the_prefix_only_show_the_menu(self):
        for command in ("pager:", "pager: snpp", "PAGER:nothing"):
            run = self.velqo(command, answers="menu esc\n")
            self.assertStatus(run, DONE)
            self.assertEqual([c["call"] for c in self.calls()], ["menu"], command)

    def test_language_follows_the_option_and_the_locale(self):
        with open(os.path.join(self.plugin_dir, "Other.lng"), "wb") as lng:
            lng.write(b".Language=Russian,Russian\r\n")
            for n in range(76):
                lng.write(b'"' + cp866("Текст %d" % n) + b'"\r\n')
        self.assertStatus(self.velqo("--lang", "ru", answers="menu esc\n"), DONE)
        self.assertEqual(self.calls("menu")[0]["items"][0]["text"], "Текст 33")
        self.assertStatus(self.velqo(answers="menu esc\n", env=self.env(LANG="ru_RU.UTF-8")), DONE)
        self.assertEqual(self.calls("menu")[0]["items"][0]["text"], "Текст 33")
        self.assertStatus(self.velqo("--lang", "en", answers="menu esc\n", env=self.env(LANG="ru_RU.UTF-8")), DONE)
        self.assertEqual(self.calls("menu")[0]["items"][0]["text"], msg(33))


class ExitStatusTest(HostCase):
    def test_a_module_that_will_not_load(self):
        missing = os.path.join(self.root, "nowhere", "velqo.so")
        run = self.velqo("--plugin", missing, answers="menu esc\n")
        self.assertStatus(run, WONT_LOAD)
        self.assertIn(b"nowhere", run.stderr)
        garbage = os.path.join(self.plugin_dir, "garbage.so")
        with open(garbage, "wb") as out:
            out.write(b"this is no shared object\n")
        self.assertStatus(self.velqo("--plugin", garbage, answers="menu esc\n"), WONT_LOAD)

    def test_version_and_help_name_everything(self):
        run = self.velqo("--version", transcript=False)
        self.assertStatus(run, DONE)
        self.assertEqual(run.stdout.decode().splitlines(),
                         ["velqo 1.2", "module %s: Velqo. Version 1.2" % self.module])
        run = self.velqo("--help", transcript=False)
        self.assertStatus(run, DONE)
        text = run.stdout.decode()
        for word in ("snpp", "smtp", "dtmf", "tap", "wctp", "logfile", "outbox", "--verbose", "--version"):
            self.assertIn(word, text)
        self.assertEqual([line for line in text.splitlines() if len(line) > 80], [])

    def test_a_missing_entry_point(self):
        stub = os.path.join(self.plugin_dir, "stub.so")
        with open(STUB, "rb") as src, open(stub, "wb") as dst:
            dst.write(src.read())
        run = self.velqo("--plugin", stub, answers="menu esc\n")
        self.assertStatus(run, NO_ENTRY)
        self.assertIn(b"OpenPlugin", run.stderr)
        run = self.velqo("--plugin", stub, "--configure", answers="")
        self.assertStatus(run, NO_ENTRY)
        self.assertIn(b"Configure", run.stderr)

    def test_bad_options(self):
        for args in (["--frobnicate"], ["--lang", "de"], ["--line", "3"], ["snpp"], ["other:snpp"],
                     ["--editor", os.path.join(self.root, "none.txt"), "--configure"]):
            run = self.velqo(*args, answers="menu esc\n")
            self.assertStatus(run, BAD_OPTIONS)
            self.assertTrue(run.stderr.startswith(b"velqo: "), args)

    def test_no_terminal_and_no_answers(self):
        run = self.velqo(transcript=False)
        self.assertStatus(run, BAD_OPTIONS)
        self.assertIn(b"--answers", run.stderr)

    def test_files_that_cannot_be_read_or_written(self):
        run = self.velqo("--answers", os.path.join(self.root, "no-answers.txt"))
        self.assertStatus(run, FILE_ERROR)
        run = self.velqo("--transcript", os.path.join(self.root, "no", "such", "dir.jsonl"), answers="menu esc\n")
        self.assertStatus(run, FILE_ERROR)
        os.remove(os.path.join(self.plugin_dir, "VelqoEng.lng"))
        run = self.velqo(answers="menu esc\n")
        self.assertStatus(run, FILE_ERROR)
        self.assertIn(b"language file", run.stderr)

    def test_a_script_that_runs_out_ends_the_run_and_says_so(self):
        run = self.velqo(answers="# nothing but a comment\n")
        self.assertStatus(run, RAN_OUT)
        self.assertIn(b"ran out", run.stderr)
        self.assertIn(b"Velqo 1.2", run.stderr)
        menu = self.calls("menu")[0]
        self.assertIn("ran out", menu["error"])
        self.assertNotIn("result", menu)

    def test_answers_from_standard_input(self):
        run = self.velqo("--answers", "-", stdin_text="menu esc\n")
        self.assertStatus(run, DONE)

    def test_an_answer_that_does_not_fit_the_call(self):
        for answers, says in (("press 38\n", b"line 1"), ("menu 7\n", b"7 items"), ("menu 0\nfoo\n", b"line 2")):
            run = self.velqo(answers=answers)
            self.assertStatus(run, MISFIT)
            self.assertIn(says, run.stderr)

    def test_unused_answers_are_reported_but_the_run_succeeds(self):
        run = self.velqo(answers="menu esc\nmenu 1\n")
        self.assertStatus(run, DONE)
        self.assertIn(b"not used", run.stderr)
        self.assertIn(b"line 2", run.stderr)


class ProbeDialogTest(ProbeCase):
    """Every item type, through a module that reports the bytes it got back."""

    def run_dialog(self, answers):
        run = self.velqo("probe:dialog", answers=answers)
        self.assertStatus(run, DONE)
        facts = self.probe_lines()
        items = {}
        for fact in facts:
            words = fact.split(" ")
            if words[0] == "item" and len(words) == 4:
                items[int(words[1])] = (words[2], words[3])
        result = [f for f in facts if f.startswith("result ")]
        return int(result[0].split()[1]) if result else None, items

    def test_answers_fill_the_items_in_code_page_866(self):
        result, items = self.run_dialog("set 2 " + PRIVET + "\nset 4 s3cr3t pass\ncheck 6 0\ncheck 7 1\n"
                                        "radio 9\nset 13 \npress 14\n")
        self.assertEqual(result, 14)
        self.assertEqual(items[2][1], cp866(PRIVET).hex())
        self.assertEqual(items[4][1], b"s3cr3t pass".hex())
        self.assertEqual((items[6][0], items[7][0]), ("0", "1"))
        # "radio 9" clears its own group only.
        self.assertEqual((items[8][0], items[9][0], items[10][0], items[11][0]), ("0", "1", "1", "0"))
        self.assertEqual(items[13][1], "-")

    def test_transcript_shows_the_items_as_opened_and_closed_without_the_password(self):
        self.run_dialog("set 2 " + PRIVET + "\nset 4 s3cr3t\npress 15\n")
        dialog = self.calls("dialog")[0]
        self.assertEqual((dialog["x1"], dialog["y1"], dialog["x2"], dialog["y2"]), (-1, -1, 50, 11))
        self.assertEqual(dialog["help"], "Probe")
        self.assertEqual(dialog["opened"][2]["data"], "start")
        self.assertEqual(dialog["opened"][2]["history"], "probe_history")
        self.assertEqual(dialog["closed"][2]["data"], PRIVET)
        self.assertEqual(dialog["opened"][4], {"type": "password", "x1": 10, "y1": 2, "x2": 30, "y2": 2,
                                               "data": "*******"})
        self.assertEqual(dialog["closed"][4]["data"], "******")
        self.assertEqual(dialog["result"], 15)
        with open(self.transcript_path, "rb") as raw:
            text = raw.read()
        self.assertNotIn(b"hunter2", text)
        self.assertNotIn(b"s3cr3t", text)

    def test_a_button_keeps_typed_text_in_the_history_and_esc_does_not(self):
        history = os.path.join(self.state, "velqo", "probe_history")
        self.run_dialog("set 2 first\nesc\n")
        self.assertFalse(os.path.exists(history))
        self.run_dialog("set 2 first\npress 15\n")
        self.run_dialog("set 2 " + PRIVET + "\npress 14\n")
        with open(history, encoding="utf-8") as lines:
            self.assertEqual(lines.read(), PRIVET + "\nfirst\n")
        # The password edit has no history, and nothing else was written.
        self.assertEqual(sorted(os.listdir(os.path.join(self.state, "velqo"))), ["probe_history"])

    def test_answers_that_do_not_fit_the_dialog(self):
        cases = (
            ("set 1 text\n", "no edit"),
            ("set 16 text\n", "16 items"),
            ("check 8 1\n", "no check box"),
            ("radio 6\n", "no radio button"),
            ("press 2\n", "no button"),
            ("set 2 " + "x" * 512 + "\n", "511"),
            ("button 0\n", "opened the dialog"),
            ("set 2 only\n", "ran out"),
        )
        for answers, says in cases:
            run = self.velqo("probe:dialog", answers=answers)
            self.assertIn(run.returncode, (MISFIT, RAN_OUT), answers)
            self.assertIn(says, run.stderr.decode(), answers)
            self.assertEqual(self.probe_lines()[-1][:5], "item ", answers)  # the dialog never returned
            os.remove(self.probe_out)


class ProbeServicesTest(ProbeCase):
    def test_boxes_take_their_button_from_the_script_or_zero(self):
        self.assertStatus(self.velqo("probe:boxes", answers="button 1\n"), DONE)
        self.assertIn("box 1", self.probe_lines())
        boxes = self.calls("message")
        self.assertEqual(boxes[1]["texts"], ["Sending", "Connecting to the server", "\u0001", "Press Esc to stop"])
        self.assertEqual([box["buttons"] for box in boxes], [[], [], ["Retry", "Give up"]])
        self.assertTrue(boxes[2]["warning"])
        os.remove(self.probe_out)
        run = self.velqo("probe:boxes", answers="")
        self.assertStatus(run, DONE)
        self.assertIn("box 0", self.probe_lines())
        # A warning box is also told on the error output of an unattended run.
        self.assertIn(b"velqo: Error: Something failed\n", run.stderr)

    def test_menu_answers_and_its_items(self):
        self.assertStatus(self.velqo("probe:menu", answers="menu 3\n"), DONE)
        self.assertIn("menu 3", self.probe_lines())
        menu = self.calls("menu")[0]
        self.assertEqual(menu["items"][3], {"text": "Три", "checked": 1})
        self.assertEqual(menu["flags"], 0)
        run = self.velqo("probe:menu", answers="menu 1\n")
        self.assertStatus(run, MISFIT)
        self.assertIn(b"separator", run.stderr)

    def test_screens_get_distinct_handles_that_restore_once(self):
        self.assertStatus(self.velqo("probe:screens", answers=""), DONE)
        self.assertIn("screens distinct", self.probe_lines())
        calls = [(c["call"], c.get("handle"), c.get("known")) for c in self.calls()]
        self.assertEqual(calls, [("save_screen", 1, None), ("message", None, None), ("save_screen", 2, None),
                                 ("restore_screen", 2, True), ("restore_screen", 1, True)])

    def test_module_name_and_texts_reach_the_plugin(self):
        self.assertStatus(self.velqo("probe:x", answers=""), DONE)
        facts = self.probe_lines()
        self.assertIn("module " + os.path.realpath(self.module), facts)
        self.assertIn("msg0 " + b"Probe text".hex(), facts)
        self.assertIn("item " + b"x".hex(), facts)

    def test_configure_calls_its_entry_point(self):
        self.assertStatus(self.velqo("--configure", answers=""), DONE)
        self.assertEqual(self.probe_lines(), ["kind answers", "configured"])
        self.assertEqual(self.transcript()[0], {"entry": "Configure", "item": 0})

    def test_the_module_learns_the_kind_of_run_before_it_is_opened(self):
        cases = [
            (["probe:x"], "", "answers"),
            (["probe:x", "y"], "", "answers"),  # a one-line command with answers still has them
            (["probe:x", "y"], None, "unattended"),
            (["--retry"], None, "unattended"),
            (["--outbox"], None, "unattended"),
        ]
        for args, answers, kind in cases:
            with self.subTest(args=args, answers=answers):
                if os.path.exists(self.probe_out):
                    os.remove(self.probe_out)
                self.velqo(*args, answers=answers)
                facts = self.probe_lines()
                self.assertEqual(facts[0], "kind " + kind)
                self.assertEqual([f for f in facts if f.startswith("kind ")], ["kind " + kind])


class EditorTextTest(ProbeCase):
    def editor_facts(self, content, *args):
        path = os.path.join(self.root, "text.txt")
        with open(path, "wb") as out:
            out.write(content)
        run = self.velqo("--editor", path, *args, answers="")
        self.assertStatus(run, DONE)
        return [f for f in self.probe_lines() if f.split(" ")[0] in ("cursor", "lines", "line")]

    def test_the_plugin_reads_the_file_as_editor_lines(self):
        facts = self.editor_facts(("ab\r\n" + PRIVET + "\n").encode(), "--line", "1", "--select", "2:5")
        self.assertEqual(facts, [
            "cursor 1 %s 2 5" % cp866(PRIVET).hex(),
            "lines 3",
            "line 0 %s %s" % (b"ab".hex(), b"\r\n".hex()),
            "line 1 %s %s" % (cp866(PRIVET).hex(), b"\n".hex()),
            "line 2 - -",
        ])

    def test_no_selection_unless_asked(self):
        facts = self.editor_facts(b"one\ntwo")
        self.assertEqual(facts[0], "cursor 1 %s -1 -1" % b"one".hex())

    def test_a_cursor_or_selection_outside_the_file_is_a_bad_option(self):
        path = os.path.join(self.root, "short.txt")
        with open(path, "wb") as out:
            out.write(b"abc")
        self.assertStatus(self.velqo("--editor", path, "--line", "1", answers=""), BAD_OPTIONS)
        self.assertStatus(self.velqo("--editor", path, "--select", "1:9", answers=""), BAD_OPTIONS)
        self.assertStatus(self.velqo("--editor", os.path.join(self.root, "none"), answers=""), FILE_ERROR)



def assert_printable(case, output):
    """No control (C0 but the line feed, DEL, C1) and nothing that is not UTF-8."""
    text = output.decode("utf-8")  # raises on bytes that are no UTF-8
    for ch in text:
        case.assertFalse((ord(ch) < 0x20 and ch != "\n") or 0x7F <= ord(ch) <= 0x9F, repr(text))


class BadAnswersTest(HostCase):
    """Answers files built by other programs from alert text."""

    def test_lines_of_white_space_alone_are_skipped(self):
        # "\r\r" is what a CR CR LF line end leaves.
        for blank in (b"\r\r", b"\v", b"\f", b" \t\v\f\r"):
            run = self.velqo(answers=b"menu 0\n" + blank + b"\npress 39\n")
            self.assertStatus(run, DONE)
            self.assertEqual(self.calls("dialog")[0]["result"], 39, blank)

    def test_a_set_answer_that_does_not_fit_or_is_left_over_never_shows_its_text(self):
        secret = "hunter2-\x1b]0;owned\x07\x1b[2J"
        run = self.velqo(answers="set 20 %s\n" % secret)
        self.assertStatus(run, MISFIT)
        self.assertIn(b"answers line 1 (set 20): the plugin opened the menu", run.stderr)
        self.assertNotIn(b"hunter2", run.stderr)
        with open(self.transcript_path, "rb") as raw:
            self.assertNotIn(b"hunter2", raw.read())
        self.assertIn("line 1 (set 20)", self.calls("menu")[0]["error"])
        run = self.velqo(answers="menu esc\nset 20 %s\n" % secret)
        self.assertStatus(run, DONE)
        self.assertIn(b"the first on line 2: set 20\n", run.stderr)
        self.assertNotIn(b"hunter2", run.stderr)

    def test_a_zero_byte_in_a_set_text_is_refused(self):
        run = self.velqo(answers=b"menu 0\nset 28 Disk\x00full\npress 38\n")
        self.assertStatus(run, MISFIT)
        self.assertIn(b"answers line 2: a text cannot hold a zero byte", run.stderr)
        self.assertFalse(os.path.exists(self.transcript_path))  # refused before the plugin was loaded

    def test_endless_inputs_stop_at_the_limit(self):
        for args, stdin_text in ((["--editor", "/dev/zero"], None), (["--answers", "/dev/zero"], None),
                                 (["--answers", "-"], "menu esc\n" * (1 << 20))):
            run = self.velqo(*args, answers=None if "--answers" in args else "", stdin_text=stdin_text)
            self.assertStatus(run, FILE_ERROR)
            self.assertIn(b"longer than 4 MiB", run.stderr, args)

    def test_controls_never_reach_the_error_output(self):
        run = self.velqo("\x1b]0;owned\x07\u009b2J:snpp", answers="menu esc\n")
        self.assertStatus(run, BAD_OPTIONS)
        assert_printable(self, run.stderr)
        self.assertIn(b'not "?]0;owned??2J"', run.stderr)
        run = self.velqo("--answers", os.path.join(self.root, "no\x1b[2Jsuch"))
        self.assertStatus(run, FILE_ERROR)
        assert_printable(self, run.stderr)
        # The plugin's own texts, from a language file that carries controls.
        with open(os.path.join(self.plugin_dir, "Other.lng"), "wb") as lng:
            lng.write(b".Language=Russian,Russian\r\n")
            for n in range(70):
                lng.write(b'"' + cp866("Текст %d" % n) + b'\x1b[31m\x07"\r\n')
        run = self.velqo("--lang", "ru", answers="menu 0\nset 2 1001\nset 28 text\npress 38\n")
        self.assertStatus(run, DONE)
        assert_printable(self, run.stderr)
        self.assertIn("velqo: Текст 22?[31m?: Текст 25?[31m?\n".encode(), run.stderr)

    def test_the_transcript_is_private_and_never_written_through_a_link(self):
        umask = os.umask(0o022)
        try:
            self.assertStatus(self.velqo(answers="menu esc\n"), DONE)
        finally:
            os.umask(umask)
        self.assertEqual(os.stat(self.transcript_path).st_mode & 0o777, 0o600)
        # One that was there already, open to others, is made private too.
        os.chmod(self.transcript_path, 0o644)
        self.assertStatus(self.velqo(answers="menu esc\n"), DONE)
        self.assertEqual(os.stat(self.transcript_path).st_mode & 0o777, 0o600)
        os.remove(self.transcript_path)
        victim = os.path.join(self.root, "victim")
        with open(victim, "w") as out:
            out.write("keep")
        os.symlink(victim, self.transcript_path)
        run = self.velqo(answers="menu esc\n")
        self.assertStatus(run, FILE_ERROR)
        self.assertIn(b"is a symbolic link", run.stderr)
        with open(victim) as kept:
            self.assertEqual(kept.read(), "keep")

    def test_a_module_path_that_is_no_utf8_is_escaped_in_the_transcript(self):
        folder = os.path.join(os.fsencode(self.root), b"caf\xe9")
        os.makedirs(folder)
        for name in os.listdir(self.plugin_dir):
            shutil.copy(os.path.join(self.plugin_dir, name), os.fsdecode(folder))
        module = os.path.join(folder, os.fsencode(os.path.basename(self.module)))
        run = self.velqo("--plugin", os.fsdecode(module), answers="menu 3\n")
        self.assertStatus(run, DONE)
        with open(self.transcript_path, "rb") as raw:
            lines = [json.loads(line.decode("utf-8")) for line in raw.read().splitlines()]
        viewer, = [line for line in lines if line.get("call") == "viewer"]
        self.assertEqual(viewer["path"].encode("utf-8", "surrogateescape"), folder + b"/send.log")


class BadInputProbeTest(ProbeCase):
    def test_utf8_with_a_byte_order_mark_or_a_character_cp866_lacks(self):
        path = os.path.join(self.root, "alert.txt")
        with open(path, "wb") as out:
            out.write(b"\xef\xbb\xbf" + (PRIVET + " €5\n").encode())
        run = self.velqo("--editor", path, answers="")
        self.assertStatus(run, DONE)
        self.assertIn("cursor 1 %s -1 -1" % cp866(PRIVET + " ?5").hex(), self.probe_lines())
        self.assertIn(("velqo: %s: 1 character that code page 866 lacks became \"?\"\n" % path).encode(), run.stderr)
        os.remove(self.probe_out)
        run = self.velqo("probe:€x", answers="")
        self.assertStatus(run, DONE)
        self.assertIn("item " + b"?x".hex(), self.probe_lines())
        self.assertIn("velqo: the command probe:€x: 1 character".encode(), run.stderr)

    def test_the_history_is_written_through_no_planted_link_and_only_in_a_private_folder(self):
        folder = os.path.join(self.state, "velqo")
        os.makedirs(folder, mode=0o700)
        victim = os.path.join(self.root, "victim")
        with open(victim, "w") as out:
            out.write("keep")
        os.symlink(victim, os.path.join(folder, ".probe_history.new"))
        self.assertStatus(self.velqo("probe:dialog", answers="set 2 1001\npress 14\n"), DONE)
        with open(victim) as kept:
            self.assertEqual(kept.read(), "keep")
        with open(os.path.join(folder, "probe_history")) as history:
            self.assertEqual(history.read(), "1001\n")
        os.chmod(folder, 0o755)
        run = self.velqo("probe:dialog", answers="set 2 1002\npress 14\n")
        self.assertStatus(run, DONE)
        self.assertEqual(run.stderr, b"velqo: the state folder " + folder.encode() + b" is open to group or others "
                                     b"(mode 0755): nothing is written there (no histories, nor the send log of an "
                                     b"installed velqo)\n")
        with open(os.path.join(folder, "probe_history")) as history:
            self.assertEqual(history.read(), "1001\n")

def snpp_answers(port, ids="1001,1002", message=PRIVET + " мир", extra=""):
    """Fills the SNPP form for a send to the loopback server, without the
    dial-up and the ping, and sends it."""
    return ("set 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 16 100\nset 28 %s\n"
            "check 30 0\ncheck 32 0\n%spress 38\n" % (ids, port, message, extra))


class SnppRouteTest(HostCase):
    def test_a_page_reaches_the_server_and_the_log(self):
        with PagingServer() as server:
            run = self.velqo(answers="menu 0\n" + snpp_answers(server.port, extra="set 20 pw42\nradio 36\n"))
        self.assertStatus(run, DONE)
        self.assertEqual(len(server.conversations), 1)
        self.assertEqual(server.conversations[0], [
            b"PAGE 1001 pw42", b"PAGE 1002 pw42", b"MESS  " + cp866(PRIVET + " мир") + b" ", b"SEND", b"QUIT"])
        log = self.log_texts()
        self.assertEqual(log[0], '[SMPP] To: 1001,1002. Message: " %s мир" via 127.0.0.1' % PRIVET)
        self.assertEqual(log[1], "┌─── Connecting to SNPP Server. Server response: 220 Velqo test paging gateway ready")
        self.assertEqual(log[2], "├─── PAGE 1001. Server response: 250 Message OK")
        self.assertEqual(log[-3], " QUIT. Server response: 221 OK, goodbye")
        self.assertEqual(log[-2:], ["└─── Result for 1001: accepted", "└─── Result for 1002: accepted"])
        # The status boxes came between one save and its restore.
        calls = [c["call"] for c in self.calls()]
        self.assertEqual(calls[:3], ["menu", "dialog", "save_screen"])
        self.assertEqual(calls[-1], "restore_screen")
        boxes = self.calls("message")
        self.assertEqual(boxes[0]["texts"], ["Sending"])
        self.assertEqual(boxes[1]["texts"][:2], ["Sending", "Connecting to SMPP server"])
        self.assertIn("PAGE 1002", [b["texts"][1] for b in boxes[2:]])
        self.assertTrue(all(b["buttons"] == [] for b in boxes))
        # The pager password went on the wire only.
        with open(self.transcript_path, "rb") as raw:
            self.assertNotIn(b"pw42", raw.read())
        with open(self.log_path(), "rb") as raw:
            self.assertNotIn(b"pw42", raw.read())

    def test_the_verb_opens_the_form_and_the_text_is_converted(self):
        with PagingServer() as server:
            run = self.velqo("pager:snpp", answers=snpp_answers(server.port, ids="77") + "menu esc\n")
        self.assertStatus(run, DONE)
        # The first code page radio button: CP1251 on the wire.
        self.assertEqual(server.conversations[0][1], b"MESS  " + (PRIVET + " мир").encode("cp1251") + b" ")
        self.assertEqual([c["call"] for c in self.calls()][-1], "menu")

    def test_the_editor_text_fills_the_message(self):
        path = os.path.join(self.root, "note.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write("Server down\nat 03:00 " + PRIVET + "\n")
        run = self.velqo("--editor", path, "--line", "1", "--select", "3:8", answers="menu 0\nesc\n")
        self.assertStatus(run, DONE)
        self.assertEqual(self.calls("dialog")[0]["opened"][28]["data"], "03:00")
        with PagingServer() as server:
            answers = "menu 0\n" + snpp_answers(server.port, ids="5").replace("set 28 %s мир\n" % PRIVET, "")
            run = self.velqo("--editor", path, answers=answers)
        self.assertStatus(run, DONE)
        self.assertEqual(self.calls("dialog")[0]["opened"][28]["data"], "Server downat 03:00 " + PRIVET)
        self.assertEqual(server.conversations[0][1], b"MESS  " + ("Server downat 03:00 " + PRIVET).encode("cp1251")
                         + b" ")

    def test_a_missing_server_is_reported_in_a_box_and_the_log(self):
        run = self.velqo(answers="menu 0\nset 2 1001\nset 28 text\npress 38\n")
        self.assertStatus(run, DONE)
        box = self.calls("message")[0]
        self.assertTrue(box["warning"])
        self.assertEqual(box["texts"], [msg(22), msg(25)])
        self.assertEqual(box["buttons"], ["OK"])
        self.assertEqual(self.log_texts(), [msg(22) + ": " + msg(25)])
        self.assertIn(("velqo: %s: %s" % (msg(22), msg(25))).encode(), run.stderr)

    def test_a_server_that_is_not_there(self):
        with PagingServer() as server:
            port = server.port
        run = self.velqo(answers="menu 0\n" + snpp_answers(port))
        self.assertStatus(run, NOT_DELIVERED)
        # The box names the server and its port; the log line stays as it is.
        self.assertEqual(self.calls("message")[1]["texts"],
                         [msg(22), msg(31), msg(104) + "127.0.0.1" + msg(105) + str(port)])
        self.assertEqual(self.log_texts()[-4:], [msg(22) + ": " + msg(31),
                                                 "└─── Result for 1001: not sent (no connection)",
                                                 "└─── Result for 1002: not sent (no connection)",
                                                 msg(78) + ": " + msg(79) + " 2/2"])



class SmtpRouteTest(HostCase):
    def send(self, port, mode_item, ids="1001,1002", extra=""):
        answers = ("menu 1\nset 2 %s\nset 4 127.0.0.1\nset 6 %d\nset 10 100\nset 22 %s\nradio %d\n"
                   "set 35 pager.example\nset 37 ops@example.org\ncheck 24 0\ncheck 26 0\nradio 30\n%spress 32\n"
                   % (ids, port, PRIVET + " disk full", mode_item, extra))
        run = self.velqo(answers=answers)
        self.assertStatus(run, DONE)

    def test_one_mail_a_pager_through_a_real_mail_server(self):
        with MailSink(os.path.join(self.root, "mail")) as sink:
            self.send(sink.port, 19)  # mode 2: id@domain
            messages = sink.messages()
        self.assertEqual(len(messages), 2)
        self.assertEqual(messages[0][0][1:], ["ops@example.org", "1001@pager.example"])
        self.assertEqual(messages[1][0][2], "1002@pager.example")
        self.assertTrue(messages[0][1].endswith(cp866(PRIVET + " disk full") + b"\r\n"), messages[0][1])
        log = self.log_texts()
        self.assertTrue(log[0].startswith("[SMTP] "), log[0])
        self.assertIn("├─── RCPT TO:<1001@pager.example>. Server response: 250 OK", log)
        boxes = self.calls("message")
        self.assertEqual(boxes[1]["texts"][1], "Connecting to SNTP server")

    def test_a_missing_gateway_is_reported(self):
        run = self.velqo(answers="menu 1\nset 2 1\nset 4 127.0.0.1\nset 22 text\npress 32\n")
        self.assertStatus(run, DONE)
        self.assertEqual(self.calls("message")[0]["texts"], [msg(22), msg(48)])


class DtmfRouteTest(HostCase):
    """The modem is a pseudo-terminal behind a comN link in the config folder."""

    def test_a_page_dialled_into_the_modem(self):
        master = linked_pty(self, 3)
        answers = ("menu 2\nset 2 1001,1002\nset 4 5551234\nset 6 5\nset 8 3\nset 10 42\nradio 13\n"
                   "press 16\n")
        run = self.velqo(answers=answers)
        self.assertStatus(run, DONE)
        one = lambda pager: (b"ATZ\r\nATM2\r\nATDT5551234;\r\nATDT%d;\r\nATDT#;\r\nATDT42;\r\nATDT#;\r\n"
                             b"ATH0\r\n" % pager)
        self.assertEqual(read_pending(master), one(1001) + one(1002))
        log = self.log_texts()
        self.assertTrue(log[0].startswith("[DTMF] To: 1001,1002"), log[0])
        self.assertIn("┌─── Initialazing the modem", log)
        self.assertEqual(log[-2:], ["└─── Hanging up the modem", "└─── Result for 1002: sent"])
        # The screen is saved and restored around each pager's sequence.
        calls = [c["call"] for c in self.calls() if c["call"] in ("save_screen", "restore_screen")]
        self.assertEqual(calls, ["save_screen", "restore_screen"] * 2)

    def test_a_port_that_is_not_there(self):
        # COM7 is linked to a device that does not exist, so no test can reach
        # the machine's own serial ports through the /dev/ttyS fallback.
        devices = os.path.join(self.config, "velqo", "devices")
        os.makedirs(devices, exist_ok=True)
        os.symlink(os.path.join(self.config, "no-such-tty"), os.path.join(devices, "com7"))
        run = self.velqo(answers="menu 2\nset 2 1\nset 4 2\nset 6 5\nset 8 7\nset 10 3\npress 16\n")
        self.assertStatus(run, NOT_DELIVERED)
        # The box names the device that COM7 is.
        device = "%s -> %s" % (os.path.join(devices, "com7"), os.path.join(self.config, "no-such-tty"))
        self.assertIn([msg(22), msg(60), msg(107) + device], [box["texts"] for box in self.calls("message")])
        self.assertEqual(self.log_texts()[-3:], [msg(22) + ": " + msg(60),
                                                 "└─── Result for 1: not sent (COM port not opened)",
                                                 msg(78) + ": " + msg(79) + " 1/1"])


class TapRouteTest(HostCase):
    """The paging terminal answers on a pseudo-terminal behind a comN link."""

    def terminal(self, number, **script):
        return TapTerminal(linked_pty(self, number), **script)

    def form(self, ids, extra=""):
        # Items: ids 2, phone 4, timeout 6, port 8, message 10, pulse 12, tone
        # 13, init 15, speed 17, framing 19, password 21, cut 23, send 25.
        return ("set 2 %s\nset 4 5551234\nset 8 3\nset 10 %s мир\nradio 13\n%spress 25\n"
                % (ids, PRIVET, extra))

    def test_pages_from_the_form_reach_the_terminal_in_one_call(self):
        with self.terminal(3, password=b"pw1") as terminal:
            run = self.velqo(answers="menu 5\n" + self.form("1001,1002", "set 21 pw1\n"))
        self.assertStatus(run, DONE)
        self.assertEqual(terminal.pages, [(b"1001", b"Privet mir"), (b"1002", b"Privet mir")])
        self.assertEqual(terminal.commands, [b"ATZ", b"ATDT5551234", b"ATH0"])
        self.assertEqual(terminal.passwords, [b"pw1"])
        self.assertEqual(terminal.problems, [])
        self.assertTrue(terminal.end_of_transmission)
        log = self.log_texts()
        self.assertEqual(log[0], '[TAP] To: 1001,1002. Message: "%s мир" via 5551234' % PRIVET)
        self.assertEqual(log[1], "┌─── Initializing the modem. Modem response: OK")
        self.assertIn("├─── Page 2 of 2 to 1002: 9 characters written in Latin, 0 with no 7-bit form sent as ?",
                      log)
        self.assertEqual(log[-3:], ["└─── Hanging up the modem", "└─── Result for 1001: accepted",
                                    "└─── Result for 1002: accepted"])
        dialog = self.calls("dialog")[0]
        self.assertEqual(dialog["help"], "TAP")
        self.assertEqual(dialog["closed"][21]["data"], "***")
        calls = [c["call"] for c in self.calls()]
        self.assertEqual(calls[:3], ["menu", "dialog", "save_screen"])
        self.assertEqual(calls[-1], "restore_screen")
        for path in (self.transcript_path, self.log_path()):
            with open(path, "rb") as raw:
                self.assertNotIn(b"pw1", raw.read())

    def test_the_verb_and_an_id_the_terminal_refuses(self):
        with self.terminal(3, invalid_ids={b"1002"}) as terminal:
            run = self.velqo("pager:tap", answers=self.form("1001,1002,1003") + "menu esc\n")
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual([page[0] for page in terminal.pages], [b"1001", b"1003"])
        self.assertEqual(self.log_texts()[-3:], [
            "└─── Result for 1002: refused for good (page: 507 Invalid Pager ID / RS)",
            "└─── Result for 1003: accepted", msg(78) + ": " + msg(79) + " 1/3"])
        self.assertEqual([c["call"] for c in self.calls()][-1], "menu")
        # Refused for good: nothing waits in the outbox.
        listing = self.velqo("--outbox", transcript=False)
        self.assertStatus(listing, DONE)
        self.assertEqual(listing.stdout, b"")

    def test_a_busy_line_is_reported_after_the_hang_up_and_the_pages_wait(self):
        with self.terminal(3, dial_answer=b"BUSY") as terminal:
            run = self.velqo(answers="menu 5\n" + self.form("1001,1002"))
        self.assertStatus(run, NOT_DELIVERED)
        self.assertEqual(terminal.commands, [b"ATZ", b"ATDT5551234", b"ATH0"])
        warnings = [b["texts"] for b in self.calls("message") if b["warning"]]
        self.assertEqual(warnings[0], [msg(22), msg(172)])
        self.assertEqual(self.log_texts()[-5:], [
            "└─── Hanging up the modem", msg(22) + ": " + msg(172), "└─── Result for 1001: not sent (dial: BUSY)",
            "└─── Result for 1002: not sent (dial: BUSY)", msg(78) + ": " + msg(79) + " 2/2"])
        listing = self.velqo("--outbox", transcript=False)
        self.assertStatus(listing, DONE)
        lines = listing.stdout.decode().splitlines()
        self.assertEqual([line.split("  ")[0] for line in lines], ["TAP 1001", "TAP 1002"])
        self.assertTrue(all(line.endswith("not sent (dial: BUSY)") for line in lines), lines)


class ConfigureTest(HostCase):
    def test_settings_saved_and_shown_again_without_the_password(self):
        run = self.velqo("--configure", answers="set 2 Office line\nset 4 pat\nset 6 dial-secret\nset 14 tapsec\n"
                         "press 7\n")
        self.assertStatus(run, DONE)
        dialog = self.calls("dialog")[0]
        self.assertEqual(dialog["help"], "CONFIG")
        self.assertEqual(dialog["closed"][6]["data"], "*" * len("dial-secret"))
        self.assertEqual(dialog["closed"][14]["data"], "*" * len("tapsec"))
        run = self.velqo("--configure", answers="esc\n")
        self.assertStatus(run, DONE)
        opened = self.calls("dialog")[0]["opened"]
        self.assertEqual((opened[2]["data"], opened[4]["data"], opened[6]["data"], opened[14]["data"]),
                         ("Office line", "pat", "*" * len("dial-secret"), "*" * len("tapsec")))
        with open(self.transcript_path, "rb") as raw:
            kept = raw.read()
        self.assertNotIn(b"dial-secret", kept)
        self.assertNotIn(b"tapsec", kept)


if __name__ == "__main__":
    unittest.main()
