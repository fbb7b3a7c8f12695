#!/usr/bin/python3
"""velqo.dll under wine: its exports and imports, its package, the Win32
layers on their own, and the plugin loaded by a test host of our own that
answers the host's services from a script.

Run by scripts/test.d/50-windows.sh with VELQO_SOURCE_DIR, VELQO_WIN32_BUILD
and VELQO_WIN32_PACKAGE set."""
import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from carrier_server import CarrierServer, TlsMailServers  # noqa: E402
from line_server import LineServer  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from tap_terminal import TapTerminal  # noqa: E402
from wine_env import Host, Wine, calls, escape, text, winpath  # noqa: E402

SOURCE = os.environ["VELQO_SOURCE_DIR"]
BUILD = os.environ["VELQO_WIN32_BUILD"]
PACKAGE = os.environ["VELQO_WIN32_PACKAGE"]
HOST_EXE = os.path.join(BUILD, "win", "velqo_host.exe")
LAYER_TESTS = os.path.join(BUILD, "win", "velqo_layer_tests.exe")
OBJDUMP = "i686-w64-mingw32-objdump"

SETTINGS_KEY = "Software\\Far\\Plugins\\Velqo"
SMTP_SERVER_VALUES = ("smtp_tls", "smtp_login", "smtp_pass", "smtp_ca_file")
REG_SZ, REG_BINARY = 1, 3
DTMF_COM = 33          # mapped to a pseudo-terminal
UNMAPPED_COM = 34      # never mapped
TAP_COM = 35           # mapped to a pseudo-terminal with a paging terminal on its far end
TIMESTAMP = re.compile(rb"^\d\d/\d\d  \d\d:\d\d:\d\d  ")
OPENING, INNER, CLOSING = b"\xda\xc4\xc4\xc4 ", b"\xc3\xc4\xc4\xc4 ", b"\xc0\xc4\xc4\xc4 "
# "Privet" in the console's code page, and as CP1251 makes it.
CYRILLIC_866, CYRILLIC_1251 = b"\x8f\xe0\xa8\xa2\xa5\xe2", b"\xcf\xf0\xe8\xe2\xe5\xf2"
# Long enough for a loopback reply on a busy machine, short enough for the pauses.
STEP_TIMEOUT = "300"

WINE = None
HOST = None
TOP = None


def setUpModule():
    global WINE, HOST, TOP
    TOP = tempfile.mkdtemp(prefix="velqo-wine-")
    WINE = Wine(TOP)
    try:
        WINE.start()
        plugins = os.path.join(TOP, "Plugins")
        with zipfile.ZipFile(PACKAGE) as archive:
            archive.extractall(plugins)
        HOST = Host(WINE, HOST_EXE, os.path.join(plugins, "Velqo"))
        WINE.map_port(DTMF_COM)
        WINE.map_port(TAP_COM)
    except BaseException:
        # unittest skips the module's teardown when its setup fails: no
        # persistent server may be left behind.
        tearDownModule()
        raise


def tearDownModule():
    if WINE is not None:
        WINE.stop()
        WINE.close_ports()
    if TOP is not None:
        shutil.rmtree(TOP, ignore_errors=True)


def language_texts(name="VelqoEng.lng"):
    texts = []
    with open(os.path.join(SOURCE, "lang", name), "rb") as f:
        for line in f.read().split(b"\n"):
            line = line.rstrip(b"\r")
            if line.startswith(b".Language=") or b'"' not in line:
                continue
            texts.append(line[line.index(b'"') + 1:line.rindex(b'"')])
    return texts


MSG = language_texts()


def log_lines():
    """The lines of send.log, each checked for its timestamp and cut of it."""
    log = HOST.log()
    if not log:
        return []
    assert log.endswith(b"\r\n"), log
    lines = []
    for line in log[:-2].split(b"\r\n"):
        assert TIMESTAMP.match(line), line
        lines.append(line[17:])
    return lines


def warnings(records):
    """The texts of the error boxes shown, each box as a list."""
    return [[text(t) for t in box["texts"]] for box in calls(records, "message")
            if box["flags"] == 1 and text(box["texts"][0]) != MSG[78]]


def reports(records):
    """The texts of the boxes of pages not delivered, each box as a list."""
    return [[text(t) for t in box["texts"]] for box in calls(records, "message")
            if box["flags"] == 1 and text(box["texts"][0]) == MSG[78]]


def assert_sent_at_once(test, records):
    """A command line that sends at once: no dialog, no menu, no error box, every page delivered."""
    test.assertEqual(calls(records, "dialog"), [])
    test.assertEqual(calls(records, "menu"), [])
    test.assertEqual(warnings(records) + reports(records), [])


def result_line(pager, outcome):
    return CLOSING + b"Result for " + pager + b": " + outcome


def report_line(failed, total):
    return MSG[78] + b": " + MSG[79] + b" %d/%d" % (failed, total)


def error_box(msg, detail=None):
    """An error box, with the line under its text that says what or where."""
    return [MSG[22], MSG[msg]] + ([detail] if detail is not None else []) + [MSG[24]]


def dial_up_box(msg):
    """A dial-up error box: the way out names the host's configuration."""
    return error_box(msg, MSG[109])


def set_settings(entry=None):
    HOST.run(["regdelete %s ras_entry" % escape(SETTINGS_KEY)])
    if entry is not None:
        HOST.run(["regset %s ras_entry 1 %s" % (escape(SETTINGS_KEY), (entry + b"\0").hex())])


def objdump(path):
    return subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True, check=True).stdout


class TheDll(unittest.TestCase):
    def test_exports_exactly_the_four_entry_points_undecorated(self):
        dump = objdump(os.path.join(HOST.plugin_dir, "velqo.dll"))
        names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", dump.split("[Ordinal/Name Pointer] Table")[1],
                           re.M)
        self.assertEqual(sorted(names), ["Configure", "GetPluginInfo", "OpenPlugin", "SetStartupInfo"])

    def test_imports_only_system_dlls(self):
        dump = objdump(os.path.join(HOST.plugin_dir, "velqo.dll"))
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
        system = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "crypt32.dll", "ws2_32.dll", "user32.dll",
                  "winhttp.dll", "secur32.dll"}
        self.assertTrue(imported, "no imports found")
        self.assertLessEqual(imported, system)
        self.assertIn("file format pei-i386", dump)

    def test_the_package_holds_the_plugin_folder_and_the_install_note(self):
        with zipfile.ZipFile(PACKAGE) as archive:
            names = sorted(archive.namelist())
            note = archive.read("INSTALL.txt")
        expected = ["INSTALL.txt", "Velqo/", "Velqo/velqo.dll"]
        expected += ["Velqo/" + n for n in os.listdir(os.path.join(SOURCE, "lang"))
                     if n.endswith((".lng", ".hlf"))]
        self.assertEqual([n for n in names if n != "Velqo/"], sorted(n for n in expected if n != "Velqo/"))
        for name in ("VelqoEng.lng", "VelqoRus.lng", "VelqoEng.hlf", "VelqoRus.hlf"):
            self.assertIn("Velqo/" + name, names)
        lines = note.split(b"\n")
        self.assertTrue(all(line.endswith(b"\r") for line in lines[:-1]), "INSTALL.txt must end lines in CR LF")
        self.assertNotIn(b"\r\r", note)
        self.assertIn(b"Plugins\\Velqo", note)

    def test_reports_its_menus_and_prefix_through_stdcall_records(self):
        info, = calls(HOST.run(["info"]), "info")
        self.assertEqual(info["size"], 40)
        self.assertEqual(info["flags"], 4)
        self.assertEqual(info["disk_count"], 0)
        self.assertEqual(info["menu"], ["Velqo. Version 1.2"])
        self.assertEqual(info["config"], ["Velqo. Version 1.2"])
        self.assertEqual(info["prefix"], "pager")


class TheLayers(unittest.TestCase):
    def test_layer_suite_passes_with_a_mapped_port_and_a_carrier(self):
        WINE.port_bytes(DTMF_COM)
        before = WINE.port_state(DTMF_COM)
        WINE.port_send(DTMF_COM, b"ID=\r")  # read by the test that opens the port both ways
        carrier = CarrierServer(TOP)
        mail = TlsMailServers(TOP)
        try:
            rc, output = WINE.run([LAYER_TESTS], extra_env={
                "VELQO_TEST_COM": str(DTMF_COM),
                "VELQO_TEST_WCTP": carrier.line,
                "VELQO_TEST_WCTP_DIR": winpath(carrier.folder),
                "VELQO_TEST_TLS": mail.line,
                "VELQO_TEST_TLS_DIR": winpath(mail.folder),
            }, check=False)
        finally:
            carrier.close()
            mail.close()
        self.assertEqual(rc, 0, output)
        self.assertIn("[  PASSED  ]", output)
        self.assertNotIn("[  FAILED  ]", output)
        self.assertIn("[       OK ] Win32Http.EachWayAnExchangeEnds", output)
        for test in ("TrustedSessionsCarryTheLines", "CertificatesThatDoNotCheckOutSayWhy",
                     "NoSessionLeavesNothingConnected"):
            self.assertIn("[       OK ] Win32Tls." + test, output)
        self.assertEqual(WINE.port_bytes(DTMF_COM), b"AT layer test\r\n" * 2 + b"\x1bPG1\r")
        # What a port's state (DCB) holds comes back; wine's own handling of
        # the rest of the terminal settings is not the plugin's to restore.
        self.assertEqual(WINE.port_state(DTMF_COM), before)
        # Only the exchanges that got past the certificate check and the
        # connect posted their page; the rest posted nothing.
        requests = carrier.requests()
        recipients = [re.search(rb'recipientID="([^"]*)"', body).group(1) for _, _, body in requests]
        self.assertEqual(recipients, [b"answered", b"refused", b"plain", b"http500", b"other-trusted", b"cut",
                                      b"silent"])
        for line, headers, body in requests:
            self.assertTrue(line.startswith("POST /"), line)
            self.assertEqual(headers["content-type"], "text/xml")
            self.assertTrue(body.startswith(b'<?xml version="1.0" encoding="UTF-8"?><wctp-Operation'), body)
            self.assertIn(b"<wctp-Alphanumeric>\xd0\x9f</wctp-Alphanumeric>", body)
        # The two whose chain did not lead to their file: the request closed
        # at WinHTTP's sending notice, yet wine wrote its head; no body.
        cut = carrier.cut_requests(2)
        self.assertEqual([(line, body) for line, _, body in cut], [("POST /ok HTTP/1.1", b"")] * 2)

    def test_a_write_that_the_port_does_not_take_gives_up(self):
        # Nothing reads the terminal while the layer writes to it, so the
        # line fills and the write stalls.
        WINE.port_bytes(DTMF_COM)
        rc, output = WINE.run([LAYER_TESTS, "--gtest_filter=Win32SerialPorts.AWriteThatThePortDoesNotTake*"],
                              extra_env={"VELQO_TEST_STALL_COM": str(DTMF_COM)}, check=False)
        taken = WINE.port_bytes(DTMF_COM)
        self.assertEqual(rc, 0, output)
        self.assertIn("[       OK ] Win32SerialPorts.AWriteThatThePortDoesNotTake", output)
        self.assertTrue(taken and taken == b"A" * len(taken), taken[:64])

    def test_console_input_inside_a_terminal(self):
        rc, output = WINE.run([LAYER_TESTS, "--gtest_filter=Win32Console.*"], console=True, check=False)
        self.assertEqual(rc, 0, output)
        self.assertIn("[       OK ] Win32Console.PeeksWithoutRemovingAndReadsInOrder", output)


class TheMenuAndLog(unittest.TestCase):
    def test_the_menu_opens_the_log_beside_the_module(self):
        records = HOST.run(["menu 3", "open menu"])
        menu, = calls(records, "menu")
        self.assertEqual((menu["module"], menu["x"], menu["y"], menu["max_height"], menu["flags"]),
                         (11, -1, -1, 0, 2))
        self.assertEqual(menu["title"], "Velqo 1.2")
        self.assertEqual(menu["help"], "Contents")
        self.assertEqual([text(i["text"]) for i in menu["items"]],
                         [MSG[33], MSG[34], MSG[61], MSG[69], MSG[77], MSG[161], MSG[181]])
        viewer, = calls(records, "viewer")
        self.assertEqual(viewer["path"], winpath(HOST.log_path()))
        self.assertIsNone(viewer["title"])
        self.assertEqual((viewer["x1"], viewer["y1"], viewer["x2"], viewer["y2"], viewer["flags"]),
                         (0, 0, -1, -1, 0))
        self.assertEqual(calls(records, "open")[0]["result"], -1)
        self.assertEqual(calls(records, "getmsg"), [], "every text is asked for with the module number")

    def test_the_logfile_verb_views_the_log_then_shows_the_menu(self):
        records = HOST.run(["open command LogFile"])
        self.assertEqual([r["call"] for r in records], ["viewer", "menu", "open"])


    def test_the_editor_gives_the_selection_or_the_whole_text(self):
        # The editor records travel through EditorControl: the message edit
        # of the SNPP form (item 28) opens holding what the editor gave.
        editor = ["editor first line", "editor second"]
        selected = HOST.run(editor + ["cursor 0 6 10", "menu 0", "open editor"])
        whole = HOST.run(editor + ["cursor 1 -1 -1", "menu 0", "open editor"])
        self.assertEqual(calls(selected, "dialog")[0]["items"][28]["data"], "line")
        self.assertEqual(calls(whole, "dialog")[0]["items"][28]["data"], "first linesecond")


class TheSettings(unittest.TestCase):
    def setUp(self):
        for name in ("ras_entry", "ras_login", "ras_pass", "snpp_pass", "snpp_login_pass", "tap_pass",
                     "wctp_security_code") + SMTP_SERVER_VALUES:
            HOST.run(["regdelete %s %s" % (escape(SETTINGS_KEY), name)])
        HOST.clear_log()

    def configure(self, answer):
        records = HOST.run(answer + ["configure"])
        self.assertEqual(calls(records, "configure")[0]["result"], -1)
        return records

    def stored(self):
        dump, = calls(HOST.run(["regdump " + escape(SETTINGS_KEY)]), "regdump")
        self.assertTrue(dump["exists"])
        return {v["name"]: (v["type"], bytes.fromhex(v["hex"])) for v in dump["values"]}

    def opened_with(self, records):
        dialog, = calls(records, "dialog")
        return [text(dialog["items"][i]["data"]) for i in (2, 4, 6)]

    def test_saved_settings_come_back_with_the_passwords_protected(self):
        # Items 9 and 10: the SNPP pager password, in a row below the buttons;
        # 11 and 12 the SNPP login password, 13 and 14 the TAP password, and
        # 15 and 16 the WCTP security code, each in the row below; then the
        # SMTP mail server: 17 its label and 18 to 21 the TLS buttons, a row
        # each, and the login (22, 23), password (24, 25) and certificates
        # file (26, 27) a row each.
        password, pager_password = b"pa55 w\xa0rd", b"pg-Secret"
        records = self.configure(["dialog 7", "text 2 MyIsp", "text 4 user name", "text 6 " + escape(password),
                                  "text 10 " + escape(pager_password), "text 12 Lg-secret", "text 14 tappw", "end"])
        dialog, = calls(records, "dialog")
        self.assertEqual((dialog["x1"], dialog["y1"], dialog["x2"], dialog["y2"], dialog["help"], dialog["count"]),
                         (-1, -1, 42, 18, "CONFIG", 28))
        self.assertEqual([(item["type"], item["y1"]) for item in dialog["items"][9:]],
                         [(0, 7), (5, 7), (0, 8), (5, 8), (0, 9), (5, 9), (0, 10), (5, 10), (0, 11), (9, 11),
                          (9, 12), (9, 13), (9, 14), (0, 15), (4, 15), (0, 16), (5, 16), (0, 17), (4, 17)])
        self.assertEqual([dialog["items"][i]["selected"] for i in range(18, 22)], [1, 0, 0, 0])
        values = self.stored()
        self.assertEqual(values["ras_entry"], (REG_SZ, b"MyIsp\0"))
        self.assertEqual(values["ras_login"], (REG_SZ, b"user name\0"))
        for name, secret in (("ras_pass", password), ("snpp_pass", pager_password), ("snpp_login_pass", b"Lg-secret"),
                             ("tap_pass", b"tappw")):
            kind, sealed = values[name]
            self.assertEqual(kind, REG_BINARY)
            self.assertNotIn(secret, sealed)
            self.assertNotIn(secret[:4], sealed)
        # A new process (a new start of the host) reads them back.
        reopened = self.configure(["dialog -1", "end"])
        self.assertEqual(self.opened_with(reopened), [b"MyIsp", b"user name", password])
        self.assertEqual([text(calls(reopened, "dialog")[0]["items"][i]["data"]) for i in (10, 12, 14)],
                         [pager_password, b"Lg-secret", b"tappw"])
        self.assertEqual(HOST.log(), b"")

    def test_a_plain_text_password_is_read_then_stored_protected(self):
        HOST.run(["regset %s ras_pass 1 %s" % (escape(SETTINGS_KEY), (b"plain\0").hex())])
        records = self.configure(["dialog 7", "end"])
        self.assertEqual(self.opened_with(records), [b"", b"", b"plain"])
        self.assertEqual(self.stored()["ras_pass"][0], REG_BINARY)
        self.assertEqual(self.opened_with(self.configure(["dialog -1", "end"]))[2], b"plain")

    def test_cancel_stores_nothing(self):
        before = self.stored()
        self.configure(["dialog 8", "text 2 Other", "text 10 pw", "end"])
        self.assertEqual(self.stored(), before)

    def test_a_damaged_password_is_reported_and_logged(self):
        HOST.run(["regset %s ras_pass 3 %s" % (escape(SETTINGS_KEY), "01020304" * 8)])
        records = self.configure(["dialog -1", "end"])
        box, = calls(records, "message")
        self.assertEqual(box["flags"], 1)
        self.assertEqual([text(t) for t in box["texts"]], [MSG[22], MSG[75], MSG[24]])
        self.assertEqual(self.opened_with(records)[2], b"")
        log = HOST.log()
        self.assertTrue(log.endswith(b"\r\n"))
        line, = log[:-2].split(b"\r\n")
        self.assertRegex(line, TIMESTAMP)
        self.assertEqual(line[17:], MSG[22] + b": " + MSG[75])


class TheDtmfRoute(unittest.TestCase):
    # Items of the DTMF form: ids 2, phone 4, timeout 6, port 8, message 10,
    # pulse 12, tone 13, init 15, send 16.
    def form(self, port, ids="1234", tone=True, timeout="0"):
        return ["dialog 16", "text 2 " + ids, "text 4 5551234", "text 6 " + timeout, "text 8 %d" % port,
                "text 10 42", "selected 12 %d" % (0 if tone else 1), "selected 13 %d" % (1 if tone else 0),
                "end", "open command dtmf"]

    def setUp(self):
        HOST.clear_log()
        WINE.port_bytes(DTMF_COM)

    def test_keys_the_page_into_the_modem(self):
        records = HOST.run(self.form(DTMF_COM, ids="1234,0777"))
        expected = b""
        for pager in (b"1234", b"0777"):
            expected += (b"ATZ\r\nATM2\r\nATDT5551234;\r\nATDT" + pager + b";\r\nATDT#;\r\nATDT42;\r\n"
                         b"ATDT#;\r\nATH0\r\n")
        self.assertEqual(WINE.port_bytes(DTMF_COM), expected)
        self.assertEqual(len(calls(records, "save")), 2)
        self.assertEqual(len(calls(records, "restore")), 2)
        lines = HOST.log()[:-2].split(b"\r\n")
        self.assertEqual(len(lines), 13)
        for line in lines:
            self.assertRegex(line, TIMESTAMP)
        self.assertTrue(lines[0][17:].startswith(b"[DTMF] To: 1234,0777"))
        self.assertEqual(lines[1][17:], b"\xda\xc4\xc4\xc4 Initialazing the modem")
        self.assertEqual(lines[5][17:], b"\xc0\xc4\xc4\xc4 Hanging up the modem")
        self.assertEqual(lines[6][17:], result_line(b"1234", b"sent"))
        self.assertEqual(lines[12][17:], result_line(b"0777", b"sent"))

    def test_pulse_dialling(self):
        HOST.run(self.form(DTMF_COM, tone=False))
        self.assertIn(b"ATDP5551234;\r\n", WINE.port_bytes(DTMF_COM))

    def test_one_command_line_keys_what_the_form_keys(self):
        for dialling, tone in (("--tone", True), ("--pulse", False)):
            with self.subTest(dialling=dialling):
                HOST.clear_log()
                HOST.run(self.form(DTMF_COM, ids="1234,0777", tone=tone))
                by_form, form_log = WINE.port_bytes(DTMF_COM), log_lines()
                HOST.clear_log()
                assert_sent_at_once(self, HOST.run(["open command dtmf -p 1234,0777 --phone 5551234 --com %d "
                                                    "--timeout 0 %s 42" % (DTMF_COM, dialling)]))
                self.assertEqual(WINE.port_bytes(DTMF_COM), by_form)
                self.assertIn(b"ATD%s5551234;\r\n" % (b"T" if tone else b"P"), by_form)
                self.assertEqual(log_lines(), form_log)
                self.assertEqual(form_log[-1], result_line(b"0777", b"sent"))

    def test_esc_waiting_in_the_console_hangs_up_at_once(self):
        # Esc alone, and held with Shift (SHIFT_PRESSED), Ctrl (LEFT_CTRL_PRESSED) or Alt (LEFT_ALT_PRESSED).
        for state in (0, 0x10, 0x08, 0x02):
            with self.subTest(state=state):
                HOST.clear_log()
                records = HOST.run(["key 27 %d" % state] + self.form(DTMF_COM), console=True)
                self.assertTrue(calls(records, "key")[0]["queued"])
                self.assertEqual(WINE.port_bytes(DTMF_COM), b"ATH0\r\n")
                errors = [b for b in calls(records, "message") if b["flags"] == 1]
                self.assertEqual([text(t) for t in errors[0]["texts"]], [MSG[22], MSG[32], MSG[24]])
                lines = HOST.log()[:-2].split(b"\r\n")
                self.assertEqual(len(lines), 4, "the summary and the first step; nothing for the abort; the "
                                                "result and the report")
                self.assertEqual(lines[2][17:], result_line(b"1234", b"not sent (stopped by Esc)"))

    def test_a_port_that_does_not_exist_is_reported(self):
        records = HOST.run(self.form(UNMAPPED_COM))
        errors = [b for b in calls(records, "message") if b["flags"] == 1]
        self.assertEqual([text(t) for t in errors[0]["texts"]],
                         error_box(60, MSG[107] + b"\\\\.\\COM%d" % UNMAPPED_COM))
        self.assertEqual(log_lines()[-3:], [MSG[22] + b": " + MSG[60], result_line(b"1234", b"not sent (COM port "
                                                                                              b"not opened)"),
                                            report_line(1, 1)])
        self.assertEqual(WINE.port_bytes(DTMF_COM), b"")


class TheSnppRoute(unittest.TestCase):
    # Items of the SNPP form: ids 2, server 4, port 6, subject 14, timeout 16,
    # password 20, message 28, dial-up 30, ping 32, no conversion 36, send 38.
    def setUp(self):
        HOST.clear_log()
        set_settings()
        self.server = LineServer(b"220 SNPP ready\r\n",
                                 lambda line: b"221 bye\r\n" if line == b"QUIT" else b"250 OK\r\n")

    def tearDown(self):
        self.server.close()

    def form(self, server="127.0.0.1", dial_up=0, ping=1, extra=()):
        return (["dialog 38", "text 2 1001,1002", "text 4 " + server, "text 6 %d" % self.server.port,
                 "text 14 Hi", "text 16 " + STEP_TIMEOUT, "text 20 Zq9secret", "text 28 " + escape(CYRILLIC_866),
                 "selected 30 %d" % dial_up, "selected 32 %d" % ping] + list(extra) + ["end", "open command snpp"])

    def assert_paged(self, records):
        """The two pages of the form as it is filled above, on the wire and in the log."""
        self.assertEqual(warnings(records), [])
        self.server.close()
        self.assertEqual(self.server.received,
                         b"PAGE 1001 Zq9secret\r\nPAGE 1002 Zq9secret\r\nSUBJ Hi\r\nMESS  " + CYRILLIC_1251 +
                         b" \r\nSEND\r\nQUIT\r\n")
        self.assertEqual(log_lines(), [
            b'[SMPP] To: 1001,1002. Message: " ' + CYRILLIC_866 + b'" via 127.0.0.1',
            OPENING + b"Connecting to SNPP Server. Server response: 220 SNPP ready\r",
            INNER + b"PAGE 1001. Server response: 250 OK\r",
            INNER + b"PAGE 1002. Server response: 250 OK\r",
            INNER + b"SUBJ Hi. Server response: 250 OK\r",
            INNER + b"MESS  " + CYRILLIC_1251 + b" . Server response: 250 OK\r",
            INNER + b"SEND. Server response: 250 OK\r",
            b" QUIT. Server response: 221 bye\r",
            result_line(b"1001", b"accepted"),
            result_line(b"1002", b"accepted"),
        ])
        shown = b"".join(text(t) for box in calls(records, "message") for t in box["texts"])
        self.assertNotIn(b"Zq9secret", shown + HOST.log())
        self.assertEqual(len(calls(records, "save")), 1)
        self.assertEqual(len(calls(records, "restore")), 1)

    def test_pages_through_a_loopback_server_byte_for_byte(self):
        self.assert_paged(HOST.run(self.form()))

    def test_a_greeting_in_pieces_and_a_refused_send_decide_as_whole_replies(self):
        # Two greeting lines 1.5 s apart, and SEND refused in the last line of
        # a reply that comes in two pieces: the page is refused, not accepted.
        self.server.close()
        self.server = LineServer(
            [(0, b"220-Welcome to the pager gateway\r\n"), (1.5, b"220 SNPP ready\r\n")],
            lambda line: ([(0, b"250-Message taken\r\n"), (0.1, b"554 Delivery failed\r\n")] if line == b"SEND"
                          else b"221 bye\r\n" if line == b"QUIT" else b"250 OK\r\n"))
        HOST.run(self.form())
        self.server.close()
        self.assertEqual(self.server.received,
                         b"PAGE 1001 Zq9secret\r\nPAGE 1002 Zq9secret\r\nSUBJ Hi\r\nMESS  " + CYRILLIC_1251 +
                         b" \r\nSEND\r\nQUIT\r\n")
        lines = log_lines()
        self.assertEqual(lines[1], OPENING + b"Connecting to SNPP Server. Server response: "
                                            b"220-Welcome to the pager gateway\\r\\n220 SNPP ready\r")
        self.assertEqual(lines[6], INNER + b"SEND. Server response: 250-Message taken\\r\\n554 Delivery failed\r")
        for pager in (b"1001", b"1002"):
            self.assertIn(result_line(pager, b"refused for good (SEND: 554 Delivery failed)"), lines)

    def one_line(self, words):
        return "open command snpp -s 127.0.0.1 --port %d --timeout %s %s" % (self.server.port, STEP_TIMEOUT, words)

    def test_one_command_line_pages_as_the_form_does(self):
        # The pager password is the one the configuration stored (item 10);
        # the text comes in the console's code page, as the form's does.
        HOST.run(["dialog 7", "text 10 Zq9secret", "end", "configure"])
        self.addCleanup(HOST.run, ["regdelete %s snpp_pass" % escape(SETTINGS_KEY)])
        HOST.clear_log()
        records = HOST.run([self.one_line("-p 1001,1002 --subject Hi --ping " + escape(CYRILLIC_866))])
        self.assert_paged(records)
        assert_sent_at_once(self, records)

    def test_a_wrong_command_line_shows_its_error_above_the_usage_and_sends_nothing(self):
        for words, error in (("-p 1001 --port", MSG[114] + b" --port"),
                             ("-p 1001 -5 degrees", MSG[113] + b" -5"),
                             ("-p 1001 'not closed", MSG[112])):
            HOST.clear_log()
            records = HOST.run([self.one_line(words)])
            box, = warnings(records)
            self.assertEqual(box[:2], [MSG[22], error])
            self.assertTrue(box[2].startswith(b"pager:snpp [OPTIONS]"), box)
            self.assertEqual(box[-1], MSG[24])
            self.assertEqual(log_lines(), [MSG[22] + b": " + error])
            self.assertEqual(calls(records, "menu"), [])
        self.assertEqual(self.server.connections, 0)

    def test_logs_in_first_with_the_stored_login_password_that_stays_on_the_wire(self):
        # The configuration's row below its buttons keeps the login password
        # sealed; the form opens with it in its masked edit (43).
        HOST.run(["regdelete %s snpp_login_pass" % escape(SETTINGS_KEY)])
        HOST.run(["dialog 7", "text 12 Lp9secret", "end", "configure"])
        dump, = calls(HOST.run(["regdump " + escape(SETTINGS_KEY)]), "regdump")
        kind, sealed = {v["name"]: (v["type"], bytes.fromhex(v["hex"])) for v in dump["values"]}["snpp_login_pass"]
        self.assertEqual(kind, REG_BINARY)
        self.assertNotIn(b"Lp9", sealed)
        try:
            records = HOST.run(self.form(ping=0, extra=["text 41 root"]))
        finally:
            HOST.run(["regdelete %s snpp_login_pass" % escape(SETTINGS_KEY)])
        dialog, = calls(records, "dialog")
        self.assertEqual((dialog["x2"], dialog["y2"], dialog["count"]), (42, 25, 44))
        self.assertEqual(text(dialog["items"][43]["data"]), b"Lp9secret")
        self.assertEqual(warnings(records), [])
        self.server.close()
        self.assertTrue(self.server.received.startswith(b"LOGI root Lp9secret\r\nPAGE 1001 Zq9secret\r\n"),
                        self.server.received)
        self.assertEqual(log_lines()[2], INNER + b"LOGI root. Server response: 250 OK\r")
        shown = b"".join(text(t) for box in calls(records, "message") for t in box["texts"])
        self.assertNotIn(b"Lp9", shown + HOST.log())

    def test_a_server_that_does_not_answer_the_ping_is_not_paged(self):
        records = HOST.run(self.form(server="no-such-host.invalid"))
        self.assertEqual(warnings(records), [error_box(28)])
        self.assertEqual(log_lines(), [MSG[22] + b": " + MSG[28]])
        self.assertEqual(self.server.connections, 0)

    def test_a_machine_without_the_icmp_library_says_why_it_cannot_ping(self):
        no_icmp = {"WINEDLLOVERRIDES": WINE.env["WINEDLLOVERRIDES"] + ";iphlpapi,icmp=d"}
        records = HOST.run(self.form(), extra_env=no_icmp)
        self.assertEqual(warnings(records), [error_box(74), error_box(28)])
        self.assertEqual(self.server.connections, 0)

    def test_a_refused_connection_is_reported(self):
        port = self.server.port
        self.server.close()
        records = HOST.run(self.form(ping=0)[:3] + ["text 6 %d" % port] + self.form(ping=0)[4:])
        self.assertEqual(warnings(records), [error_box(31, MSG[104] + b"127.0.0.1" + MSG[105] + b"%d" % port)])
        self.assertEqual(log_lines()[1:], [MSG[22] + b": " + MSG[31],
                                           result_line(b"1001", b"not sent (no connection)"),
                                           result_line(b"1002", b"not sent (no connection)"),
                                           report_line(2, 2)])

    def test_esc_in_the_console_stops_after_the_greeting(self):
        records = HOST.run(["key 27"] + self.form(ping=0), console=True)
        self.assertEqual(warnings(records), [error_box(32)])
        self.server.close()
        self.assertEqual(self.server.received, b"")
        self.assertEqual(log_lines()[2:], [result_line(b"1001", b"not sent (Esc after the greeting)"),
                                           result_line(b"1002", b"not sent (Esc after the greeting)"),
                                           report_line(2, 2)], "nothing logged for the abort itself")

    def test_dial_up_without_an_entry_is_refused(self):
        records = HOST.run(self.form(dial_up=1))
        self.assertEqual(warnings(records), [dial_up_box(23)])
        self.assertEqual(self.server.connections, 0)

    def test_dial_up_finds_no_phonebook_entry_under_wine(self):
        set_settings(entry=b"MyIsp")
        records = HOST.run(self.form(dial_up=1))
        self.assertEqual(warnings(records), [dial_up_box(59), dial_up_box(58)])
        dialing = [[text(t) for t in box["texts"]] for box in calls(records, "message") if box["flags"] == 0]
        self.assertEqual(dialing, [[MSG[22], MSG[55]]])
        self.assertEqual(log_lines(), [MSG[22] + b": " + MSG[59], MSG[22] + b": " + MSG[58]])
        self.assertEqual(self.server.connections, 0)


class TheOutbox(unittest.TestCase):
    """A page refused for now is kept under the user's application data and
    sent once by the outbox's command text, as on Linux."""

    def setUp(self):
        HOST.clear_log()
        set_settings()
        for path in self.files():
            os.unlink(path)
        self.refusals = [b"PAGE 1002 Zq9secret"]
        self.server = LineServer(b"220 SNPP ready\r\n", self.answer)

    def tearDown(self):
        self.server.close()

    def answer(self, line):
        if line == b"QUIT":
            return b"221 bye\r\n"
        if line in self.refusals:
            self.refusals.remove(line)
            return b"450 Try later\r\n"
        return b"250 OK\r\n"

    @staticmethod
    def files():
        """The entries of the outbox: %APPDATA%\\Far\\Plugins\\Velqo\\outbox\\*.page in the prefix."""
        users = os.path.join(WINE.prefix, "drive_c", "users")
        found = []
        for folder, _, names in os.walk(users):
            if folder.replace(os.sep, "/").endswith("/Far/Plugins/Velqo/outbox"):
                found += [os.path.join(folder, n) for n in names if n.endswith(".page")]
        return sorted(found)

    @staticmethod
    def make_due():
        for path in TheOutbox.files():
            with open(path, "rb") as f:
                entry = f.read()
            with open(path, "wb") as f:
                f.write(re.sub(rb"\ndue=\d+\n", b"\ndue=1\n", entry))

    def form(self, ids, port=None):
        return ["dialog 38", "text 2 " + ids, "text 4 127.0.0.1", "text 6 %d" % (port or self.server.port),
                "text 16 " + STEP_TIMEOUT, "text 20 Zq9secret", "text 28 Disk full", "selected 30 0",
                "selected 32 0", "end", "open command snpp"]

    def pages(self, pager):
        return self.server.received.count(b"PAGE " + pager + b" Zq9secret\r\n")

    def test_one_refused_id_of_three_is_reported_kept_and_sent_once_by_a_retry(self):
        records = HOST.run(self.form("1001,1002,1003"))
        self.assertEqual(warnings(records), [])
        self.assertEqual(reports(records), [[MSG[78], MSG[79] + b" 1/3",
                                             b"SNPP 1002: " + MSG[80] + b" (PAGE: 450 Try later), " + MSG[84],
                                             MSG[24]]])
        files = self.files()
        self.assertEqual(len(files), 1)
        with open(files[0], "rb") as f:
            entry = f.read()
        self.assertTrue(entry.startswith(b"velqo-outbox 1\nroute=snpp\n"))
        self.assertIn(b"\npager=1002\n", entry)
        self.assertIn(b"\nsealed.password=", entry)
        self.assertNotIn(b"Zq9secret", entry)

        # Not due yet: nothing goes.
        records = HOST.run(["open command outbox --retry"])
        self.assertEqual(calls(records, "menu"), [])
        self.assertEqual(self.pages(b"1002"), 1)
        self.make_due()
        records = HOST.run(["open command outbox --retry"])
        self.assertEqual(calls(records, "menu"), [], "a run without menus")
        self.assertEqual(warnings(records) + reports(records), [])
        self.assertEqual((self.pages(b"1001"), self.pages(b"1002"), self.pages(b"1003")), (1, 2, 1))
        self.assertEqual(self.files(), [])
        self.assertIn(b"[OUTBOX] Sending again: SNPP 1002, try 2", log_lines())
        self.assertEqual(log_lines()[-1], result_line(b"1002", b"accepted"))

    def test_pages_of_a_server_that_was_down_are_each_delivered_once_when_it_is_back(self):
        port = self.server.port
        self.server.close()
        HOST.run(self.form("1001,1002,1003", port))
        self.assertEqual(len(self.files()), 3)
        self.make_due()
        self.server = LineServer(b"220 SNPP ready\r\n", self.answer, port=port)
        self.refusals = []
        HOST.run(["open command outbox --retry"])
        self.assertEqual((self.pages(b"1001"), self.pages(b"1002"), self.pages(b"1003")), (1, 1, 1))
        self.assertEqual(self.files(), [])


class TheTapRoute(unittest.TestCase):
    """Pages by modem to a paging terminal played on the far end of a
    pseudo-terminal mapped as COM35, as on Linux."""
    # Items of the TAP form: ids 2, phone 4, timeout 6, port 8, message 10,
    # pulse 12, tone 13, init 15, speed 17, framing 19, password 21, cut 23,
    # last part first 24, send 25.

    def setUp(self):
        HOST.clear_log()
        for path in TheOutbox.files():
            os.unlink(path)
        WINE.port_bytes(TAP_COM)

    @staticmethod
    def form(ids, message=b"Disk full", extra=()):
        return (["dialog 25", "text 2 " + ids, "text 4 5551234", "text 8 %d" % TAP_COM,
                 "text 10 " + escape(message), "selected 12 0", "selected 13 1", "text 21 pw1"] + list(extra) +
                ["end", "open command tap"])

    @staticmethod
    def call(lines, **script):
        """A run of the host while the terminal answers; what it recorded."""
        terminal = TapTerminal(WINE.ptys[TAP_COM][0], password=b"pw1", **script)
        try:
            records = HOST.run(lines)
        finally:
            terminal.finish()
        return records, terminal

    def test_pages_arrive_in_checked_blocks_and_the_line_gets_its_own_settings_back(self):
        before = WINE.port_state(TAP_COM)
        message = CYRILLIC_866 + b" " + b"disk full on db1; " * 20
        records, terminal = self.call(self.form("1001,1002", message))
        self.assertEqual(warnings(records) + reports(records), [])
        latin = b"Privet " + b"disk full on db1; " * 20
        self.assertEqual(terminal.pages, [(b"1001", latin), (b"1002", latin)])
        self.assertEqual(terminal.problems, [])
        self.assertEqual(len(terminal.blocks), 4)
        self.assertEqual(terminal.commands, [b"ATZ", b"ATDT5551234", b"ATH0"])
        self.assertEqual(terminal.passwords, [b"pw1"])
        self.assertTrue(terminal.end_of_transmission)
        lines = log_lines()
        self.assertEqual(lines[0], b'[TAP] To: 1001,1002. Message: "' + message + b'" via 5551234')
        self.assertEqual(lines[1], OPENING + b"Initializing the modem. Modem response: OK")
        self.assertEqual(lines[2], INNER + b"Dialing # 5551234. Modem response: CONNECT 1200")
        self.assertIn(INNER + b"Page 1 of 2 to 1001: 6 characters written in Latin, 0 with no 7-bit form sent as ?",
                      lines)
        self.assertEqual(lines[-3:], [CLOSING + b"Hanging up the modem", result_line(b"1001", b"accepted"),
                                      result_line(b"1002", b"accepted")])
        shown = b"".join(text(t) for box in calls(records, "message") for t in box["texts"])
        self.assertNotIn(b"pw1", shown + HOST.log())
        self.assertEqual(len(calls(records, "save")), 1)
        self.assertEqual(len(calls(records, "restore")), 1)
        self.assertEqual(WINE.port_state(TAP_COM), before)

    def test_one_command_line_sends_the_blocks_of_the_form(self):
        # The password is the one the configuration stored (item 14); the
        # text comes in the console's code page, as the form's does.
        HOST.run(["dialog 7", "text 14 pw1", "end", "configure"])
        self.addCleanup(HOST.run, ["regdelete %s tap_pass" % escape(SETTINGS_KEY)])
        message = CYRILLIC_866 + b" disk full"
        records, by_form = self.call(self.form("1001,1002", message, ["text 19 8N1", "text 23 8"]))
        self.assertEqual(warnings(records) + reports(records), [])
        form_log = log_lines()
        HOST.clear_log()
        records, by_line = self.call([escape(b"open command tap -p 1001,1002 --com %d --phone 5551234 --tone "
                                             b"--framing 8N1 --cut 8 " % TAP_COM + message)])
        assert_sent_at_once(self, records)
        self.assertEqual(by_line.pages, [(b"1001", b"1/2 Privet d"), (b"1002", b"1/2 Privet d"),
                                         (b"1001", b"2/2 isk full"), (b"1002", b"2/2 isk full")])
        self.assertEqual((by_line.commands, by_line.passwords, by_line.problems),
                         ([b"ATZ", b"ATDT5551234", b"ATH0"], [b"pw1"], []))
        self.assertEqual(by_line.blocks, by_form.blocks)
        self.assertEqual(by_line.received, by_form.received)
        self.assertEqual(log_lines(), form_log)
        self.assertEqual(form_log[0], b'[TAP] To: 1001,1002. Message: "' + message + b'" via 5551234')
        self.assertNotIn(b"pw1", HOST.log())

    def test_each_page_as_the_terminal_answered_it_and_a_kept_one_sent_again(self):
        records, terminal = self.call(self.form("1001,1002,1003"), invalid_ids={b"1002"},
                                      block_replies=["nak", "nak", "nak"])
        self.assertEqual([page[0] for page in terminal.pages], [b"1003"])
        self.assertEqual(warnings(records), [])
        self.assertEqual(reports(records), [[MSG[78], MSG[79] + b" 2/3",
                                             b"TAP 1001: " + MSG[82] + b" (page: NAK), " + MSG[84],
                                             b"TAP 1002: " + MSG[81] + b" (page: 507 Invalid Pager ID / RS), " +
                                             MSG[85], MSG[24]]])
        files = TheOutbox.files()
        self.assertEqual(len(files), 1)
        with open(files[0], "rb") as f:
            entry = f.read()
        self.assertTrue(entry.startswith(b"velqo-outbox 1\nroute=tap\npager=1001\n"), entry)
        self.assertIn(b"\nsealed.password=", entry)
        self.assertNotIn(b"pw1", entry)

        TheOutbox.make_due()
        records, terminal = self.call(["open command outbox --retry"])
        self.assertEqual(warnings(records) + reports(records), [])
        self.assertEqual(terminal.pages, [(b"1001", b"Disk full")])
        self.assertEqual(terminal.passwords, [b"pw1"])
        self.assertEqual(TheOutbox.files(), [])
        self.assertIn(b"[OUTBOX] Sending again: TAP 1001, try 2", log_lines())
        self.assertEqual(log_lines()[-1], result_line(b"1001", b"accepted"))

    def test_a_busy_line_is_reported_after_the_hang_up(self):
        records, terminal = self.call(self.form("1001"), dial_answer=b"BUSY")
        self.assertEqual(terminal.commands, [b"ATZ", b"ATDT5551234", b"ATH0"])
        self.assertEqual(warnings(records), [error_box(172)])
        self.assertEqual(log_lines()[-4:], [CLOSING + b"Hanging up the modem", MSG[22] + b": " + MSG[172],
                                            result_line(b"1001", b"not sent (dial: BUSY)"), report_line(1, 1)])
        self.assertEqual(len(TheOutbox.files()), 1)


class TheSmtpRoute(unittest.TestCase):
    # Items of the SMTP form: ids 2, server 4, port 6, timeout 10, modes 18-20,
    # message 22, dial-up 24, ping 26, code pages 28-31, send 32, gateway 35,
    # sender 37.
    def setUp(self):
        HOST.clear_log()
        self.server = LineServer(b"220 mail ready\r\n",
                                 lambda line: {b"DATA": b"354 go ahead\r\n", b".": b"250 queued\r\n"}.get(
                                     line, b"250 OK\r\n"),
                                 data_mode=lambda line: line == b"DATA")

    def tearDown(self):
        self.server.close()

    def test_mails_the_gateway_byte_for_byte(self):
        records = HOST.run(["dialog 32", "text 2 555", "text 4 127.0.0.1", "text 6 %d" % self.server.port,
                            "text 10 " + STEP_TIMEOUT, "selected 18 0", "selected 19 1", "selected 20 0",
                            "text 22 " + escape(b"hello " + CYRILLIC_866), "selected 24 0", "selected 26 1",
                            "text 35 gate.example", "text 37 me@example.org", "end", "open command smtp"])
        self.assertEqual(warnings(records), [])
        self.server.close()
        received = self.server.received
        helo, rest = received.split(b"\r\n", 1)
        # A fully qualified name, or the literal of this end of the loopback connection.
        self.assertRegex(helo, rb"^EHLO ([^\s\[\]]+\.[^\s\[\]]+|\[127\.0\.0\.1\])$")
        mail = re.fullmatch(rb"MAIL FROM:<me@example.org>\r\nRCPT TO:<555@gate.example>\r\nDATA\r\n"
                            rb"From: me@example.org\r\nTo: 555@gate.example\r\nDate: ([^\r\n]+)\r\n"
                            rb"Message-ID: <\d{14}\.\d+@[A-Za-z0-9.-]+>\r\nMIME-Version: 1.0\r\n"
                            rb"Content-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: 8bit\r\n"
                            rb"\r\nhello " + CYRILLIC_1251 + rb"\r\n\.\r\nQUIT\r\n", rest)
        self.assertIsNotNone(mail, rest)
        # The date of RFC 5322 with the zone of the Windows clock: the moment of the send.
        sent = email.utils.parsedate_to_datetime(mail.group(1).decode("ascii"))
        self.assertIsNotNone(sent.tzinfo)
        self.assertLess(abs(sent.timestamp() - time.time()), 300, mail.group(1))
        lines = log_lines()
        self.assertEqual(lines[0], b'[SMTP] To: 555. Message: "hello ' + CYRILLIC_866 + b'" via 127.0.0.1')
        self.assertEqual(lines[1], OPENING + b"Connecting to SMTP Server. Server response: 220 mail ready\r")
        self.assertEqual(lines[2], INNER + helo + b". Server response: 250 OK\r")
        self.assertEqual(lines[5], INNER + b"DATA. Server response: 354 go ahead\r")
        self.assertEqual(lines[6], INNER + b"hello " + CYRILLIC_1251 + b". Server response: 250 queued\r")
        self.assertEqual(lines[7], INNER + b"QUIT. Server response: 250 OK\r")
        self.assertEqual(lines[8], CLOSING + b"Disconnecting from SMTP server")


class TheSubmissionServer(unittest.TestCase):
    """One page by STARTTLS with the login of the configuration, through the
    system's TLS (Schannel), to the TLS mail server of the Linux tests."""

    def setUp(self):
        HOST.clear_log()
        self.mail = TlsMailServers(TOP)

    def tearDown(self):
        self.mail.close()
        for name in SMTP_SERVER_VALUES:
            HOST.run(["regdelete %s %s" % (escape(SETTINGS_KEY), name)])

    def test_sends_a_page_by_starttls_with_the_stored_login(self):
        password = b"s3cret pass"
        records = HOST.run(["dialog 7", "selected 18 0", "selected 19 1", "text 23 pager-desk",
                            "text 25 " + escape(password),
                            "text 27 " + escape(winpath(os.path.join(self.mail.folder, "ca.pem"))), "end", "configure"])
        self.assertEqual(warnings(records), [])
        records = HOST.run(["open command smtp -p 1001 -s localhost --port %d --timeout %s -g gate.example "
                            "-f me@example.org --mode 2 hello" % (self.mail.ports["starttls"], STEP_TIMEOUT)])
        self.assertEqual(warnings(records), [])
        folder = os.path.join(self.mail.folder, "mail")
        with open(os.path.join(folder, "001.session")) as session, open(os.path.join(folder, "001.eml"), "rb") as data:
            self.assertEqual(session.read().splitlines(), ["BODY=8BITMIME", "pager-desk", "tls"])
            self.assertTrue(data.read().endswith(b"\r\n\r\nhello\r\n"))
        self.assertFalse(os.path.exists(os.path.join(folder, "002.envelope")))
        lines = log_lines()
        # The reply's last line end stays on Windows, as the log always kept it.
        self.assertIn(INNER + b"STARTTLS. Server response: 220 Ready to start TLS\r", lines)
        tls = [line for line in lines if line.startswith(INNER + b"TLS: ")]
        self.assertEqual(len(tls), 1, lines)
        self.assertRegex(tls[0], rb"TLS: TLSv1\.[23] .*, certificate checked$")
        self.assertIn(INNER + b"AUTH PLAIN pager-desk. Server response: 235 2.7.0 Authentication successful\r", lines)
        self.assertNotIn(password, HOST.log())

    def test_a_server_of_another_authority_gets_no_login(self):
        HOST.run(["dialog 7", "text 23 pager-desk", "text 25 pw",
                  "text 27 " + escape(winpath(os.path.join(self.mail.folder, "ca.pem"))), "end", "configure"])
        records = HOST.run(["open command smtp -p 1001 -s localhost --port %d --timeout %s -g gate.example "
                            "-f me@example.org --mode 2 hello" % (self.mail.ports["other_ca"], STEP_TIMEOUT)])
        # The warning of the certificate (the mail would go on), then the login withheld.
        self.assertEqual([box[1] for box in warnings(records)],
                         [b"Certificate not trusted: the mail goes on inside TLS",
                          b"No login to a server whose certificate is not trusted"])
        self.assertTrue(all(box[1] in MSG for box in warnings(records)))
        self.assertFalse(os.path.exists(os.path.join(self.mail.folder, "mail", "001.envelope")))
        self.assertFalse([line for line in log_lines() if line.startswith(INNER + b"AUTH")])


class TheWctpRoute(unittest.TestCase):
    # Items of the WCTP form: ids 2, URL 4, sender 6, security code 8, trusted
    # certificates 10, pause 12, connect 16 and answer 18 time-outs, message
    # 20, send 32; its check boxes start off. The URLs name localhost: wine
    # matches a certificate to a host name, not to an address.
    CERTIFICATE_NOT_TRUSTED = 198

    def setUp(self):
        HOST.clear_log()
        self.carrier = CarrierServer(TOP)

    def tearDown(self):
        self.carrier.close()

    def form(self, port, ids="1001"):
        url = "https://localhost:%d/ok" % self.carrier.ports[port]
        return url, ["dialog 32", "text 2 " + ids, "text 4 " + url, "text 6 noc@example.net", "text 8 Zq9code",
                     "text 10 " + escape(winpath(os.path.join(self.carrier.folder, "ca.pem")).encode()),
                     "text 12 0", "text 16 5", "text 18 5", "text 20 " + escape(CYRILLIC_866 + b" <db1>"), "end",
                     "open command wctp"]

    def test_posts_a_page_from_the_form_over_https_trusting_the_tests_authority(self):
        url, script = self.form("https")
        records = HOST.run(script)
        self.assertEqual(warnings(records), [])
        self.assertEqual(reports(records), [])
        requests = self.carrier.requests()
        self.assertEqual(len(requests), 1)
        line, headers, body = requests[0]
        self.assertEqual(line, "POST /ok HTTP/1.1")
        self.assertEqual(headers["content-type"], "text/xml")
        self.assertIn(b'<wctp-Originator senderID="noc@example.net" securityCode="Zq9code"/>', body)
        self.assertIn(b'<wctp-Recipient recipientID="1001"/>', body)
        # "Privet" in UTF-8, the markup escaped.
        self.assertIn(b"<wctp-Alphanumeric>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 &lt;db1&gt;"
                      b"</wctp-Alphanumeric>", body)
        message_id = re.search(rb'messageID="([^"]*)"', body).group(1)
        lines = log_lines()
        self.assertEqual(lines, [
            b'[WCTP] To: 1001. Message: "' + CYRILLIC_866 + b' <db1>" via ' + url.encode(),
            OPENING + b"Posting SubmitRequest for 1001 to " + url.encode() + b" (sender noc@example.net, messageID "
            + message_id + b")",
            INNER + b"Carrier response: 200 Accepted - Message queued for 1001",
            result_line(b"1001", b"accepted"),
        ])
        self.assertNotIn(b"Zq9code", HOST.log())
        self.assertEqual(len(calls(records, "save")), 1)
        self.assertEqual(len(calls(records, "restore")), 1)

    def test_one_command_line_posts_the_document_of_the_form(self):
        # The security code is the one the configuration stored (item 16);
        # the text comes in the console's code page, as the form's does.
        HOST.run(["dialog 7", "text 16 Zq9code", "end", "configure"])
        self.addCleanup(HOST.run, ["regdelete %s wctp_security_code" % escape(SETTINGS_KEY)])
        url, script = self.form("https")
        HOST.run(script)
        HOST.clear_log()
        trusted = winpath(os.path.join(self.carrier.folder, "ca.pem"))
        records = HOST.run([escape(("open command wctp -u %s -f noc@example.net --ca-file '%s' --timeout 0 "
                                    "--connect-timeout 5 --answer-timeout 5 -p 1001 " % (url, trusted)).encode()
                                   + CYRILLIC_866 + b" <db1>")])
        assert_sent_at_once(self, records)
        [(_, _, form), (line, headers, body)] = self.carrier.requests()
        self.assertEqual(line, "POST /ok HTTP/1.1")
        self.assertEqual(headers["content-type"], "text/xml")

        def timeless(document):
            return re.sub(rb'(submitTimestamp|messageID)="[^"]*"', rb'\1=""', document)
        self.assertEqual(timeless(body), timeless(form))
        self.assertIn(b'securityCode="Zq9code"', body)
        self.assertEqual(log_lines()[0], b'[WCTP] To: 1001. Message: "' + CYRILLIC_866 + b' <db1>" via ' + url.encode())
        self.assertNotIn(b"Zq9code", HOST.log())

    def test_a_certificate_of_another_authority_posts_nothing_and_says_so(self):
        _, script = self.form("other_ca")
        records = HOST.run(script)
        server = MSG[104] + b"localhost" + MSG[105] + b"%d" % self.carrier.ports["other_ca"]
        self.assertEqual(warnings(records), [error_box(self.CERTIFICATE_NOT_TRUSTED, server)])
        self.assertEqual(self.carrier.requests(), [])
        self.assertEqual(len(reports(records)), 1)
        self.assertEqual(log_lines()[-2], result_line(b"1001", b"not sent (certificate not trusted)"))
        # With a file of trusted certificates WinHTTP checks the name and the
        # dates in the handshake; the chain is checked against the file at
        # WinHTTP's notice that it is about to write the request, and the
        # request is closed there. wine writes the request's head all the
        # same: the request line and the headers reached the server,
        # encrypted; the document (the security code with it) never.
        self.assertTrue(log_lines()[-4].endswith(
            b"; the request was closed before it went, yet its head went out; the body did not"), log_lines()[-4])
        [(line, headers, body)] = self.carrier.cut_requests(1)
        self.assertEqual(line, "POST /ok HTTP/1.1")
        self.assertEqual(headers["content-type"], "text/xml")
        self.assertGreater(int(headers["content-length"]), 0)
        self.assertEqual(body, b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
