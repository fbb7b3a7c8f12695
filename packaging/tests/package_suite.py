"""The Debian package and the install rules, checked from the outside: the
package is unpacked with dpkg-deb into a temporary root, and from there the
program pages a loopback SNPP server, logs in the user's state folder and
opens that log in its viewer; the manual pages, the completion, the user
units and lintian's verdict are checked on what was packed.

Run by scripts/test.d/30-package.sh with VELQO_DEB (the package),
VELQO_BUILD (the build folder) and VELQO_SOURCE_DIR set."""
import gzip
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ["VELQO_SOURCE_DIR"]
DEB = os.environ["VELQO_DEB"]
BUILD = os.environ["VELQO_BUILD"]
sys.path.insert(0, os.path.join(SOURCE_DIR, "host", "tests"))
from host_support import RUN_TIMEOUT, PagingServer  # noqa: E402

# Every file that the package must hold, under /usr.
PACKED = [
    "bin/velqo",
    "lib/velqo/velqo.so",
    "lib/velqo/velqo-gateway.so",
    "lib/velqo/velqo.installed",
    "lib/velqo/VelqoEng.lng",
    "lib/velqo/VelqoRus.lng",
    "lib/velqo/VelqoEng.hlf",
    "lib/velqo/VelqoRus.hlf",
    "share/man/man1/velqo.1.gz",
    "share/man/ru/man1/velqo.1.gz",
    "share/doc/velqo/README.md",
    "share/doc/velqo/copyright",
    "share/doc/velqo/changelog.Debian.gz",
    "share/bash-completion/completions/velqo",
    "lib/systemd/user/velqo-retry.service",
    "lib/systemd/user/velqo-retry.timer",
    "lib/systemd/user/velqo-gateway.service",
    "lib/systemd/system/velqo-gateway.service",
]


def one_page(velqo, port):
    """The command line that pages 1001 with "Disk full" through the SNPP
    server on 127.0.0.1:port, with no dial-up or ping: no terminal, no answers."""
    return [velqo, "pager:snpp", "-p", "1001", "-s", "127.0.0.1", "--port", str(port), "--timeout", "100", "Disk",
            "full"]


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def run(command, env=None, stdin=""):
    return subprocess.run(command, input=stdin.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=RUN_TIMEOUT)


class Unpacked(unittest.TestCase):
    """The package unpacked once into a temporary root, and a fresh home for
    each test."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velqo-package-")
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", DEB, cls.root], check=True)
        cls.usr = os.path.join(cls.root, "usr")
        cls.velqo = os.path.join(cls.usr, "bin", "velqo")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="home-", dir=self.scratch)
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.state = os.path.join(self.home, "state")

    def env(self, **changes):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_STATE_HOME=self.state, XDG_DATA_HOME=os.path.join(self.home, "data"), LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        env.pop("LC_MESSAGES", None)
        for name, value in changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def help_options(self):
        """The long options that `velqo --help` names."""
        done = run([self.velqo, "--help"], env=self.env())
        self.assertEqual(done.returncode, 0)
        return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", done.stdout.decode())))


class PackageTest(Unpacked):
    def test_holds_every_file_with_its_mode_and_its_dependencies(self):
        for name in PACKED:
            self.assertTrue(os.path.isfile(os.path.join(self.usr, name)), name)
        self.assertEqual(mode(self.velqo), 0o755)
        for part in ("velqo.so", "velqo-gateway.so"):
            self.assertEqual(mode(os.path.join(self.usr, "lib/velqo", part)), 0o644, part)
        fields = {field: subprocess.run(["dpkg-deb", "-f", DEB, field], stdout=subprocess.PIPE, check=True)
                  .stdout.decode().strip() for field in ("Package", "Version", "Architecture", "Depends")}
        self.assertEqual(fields["Package"], "velqo")
        arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE).stdout.decode().strip()
        self.assertEqual(os.path.basename(DEB), "velqo_%s_%s.deb" % (fields["Version"], arch))
        # The gateway's libraries come with its part; libcurl, libxml2 and
        # OpenSSL, which the module loads when a route first needs them, are
        # named by hand.
        for library in ("libc6", "libstdc++6", "libncursesw6", "libsodium23", "libmicrohttpd12", "libtomlplusplus3",
                        "libcurl4", "libxml2", "libssl3"):
            self.assertIn(library, fields["Depends"])
        description = subprocess.run(["dpkg-deb", "-f", DEB, "Description"], stdout=subprocess.PIPE,
                                     check=True).stdout.decode()
        for route in ("SNPP", "SMTP", "DTMF", "TAP", "WCTP"):
            self.assertIn(route, description.split("\n", 1)[1])
            self.assertIn(route.replace("SMTP", "e-mail"), description.split("\n", 1)[0])
        with open(os.path.join(self.usr, "lib/systemd/user/velqo-retry.service"), encoding="utf-8") as unit:
            self.assertIn("ExecStart=/usr/bin/velqo --retry\n", unit.read())
        with open(os.path.join(self.usr, "lib/systemd/user/velqo-gateway.service"), encoding="utf-8") as unit:
            self.assertIn("ExecStart=/usr/bin/velqo serve\n", unit.read())
        with open(os.path.join(self.usr, "lib/systemd/system/velqo-gateway.service"), encoding="utf-8") as unit:
            text = unit.read()
        for line in ("ExecStart=/usr/bin/velqo serve --system\n", "User=velqo\n", "StateDirectory=velqo\n",
                     "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"):
            self.assertIn(line, text)
        with gzip.open(os.path.join(self.usr, "share/doc/velqo/changelog.Debian.gz"), "rt") as changelog:
            self.assertTrue(changelog.readline().startswith("velqo (%s) " % fields["Version"]))

    def test_pages_from_the_unpacked_root_and_logs_in_the_state_folder(self):
        with PagingServer() as server:
            done = run(one_page(self.velqo, server.port), env=self.env())
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(server.conversations, [[b"PAGE 1001", b"MESS  Disk full ", b"SEND", b"QUIT"]])
        log = os.path.join(self.state, "velqo", "send.log")
        with open(log, "rb") as raw:
            lines = raw.read().decode("utf-8").split("\n")  # UTF-8, LF line ends
        self.assertTrue(lines[0].endswith('[SMPP] To: 1001. Message: " Disk full" via 127.0.0.1'), lines[0])
        self.assertTrue(lines[-3].endswith("  QUIT. Server response: 221 OK, goodbye"), lines[-3])
        self.assertTrue(lines[-2].endswith("\u2514\u2500\u2500\u2500 Result for 1001: accepted"), lines[-2])
        self.assertEqual(mode(log), 0o600)
        self.assertEqual(mode(os.path.dirname(log)), 0o700)
        # The module's folder can be written here (the suite may run as root):
        # the marker, not a write test, sent the log away from it.
        self.assertFalse(os.path.exists(os.path.join(self.usr, "lib/velqo/send.log")))

        transcript = os.path.join(self.home, "viewer.jsonl")
        done = run([self.velqo, "--answers", "-", "--transcript", transcript, "pager:logfile"], env=self.env(),
                   stdin="menu esc\n")
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        with open(transcript, encoding="utf-8") as entries:
            viewers = [e for e in map(json.loads, entries) if e.get("call") == "viewer"]
        self.assertEqual([(v["path"], v["result"]) for v in viewers], [(log, True)])

    def test_without_xdg_state_home_the_log_is_under_the_home(self):
        with PagingServer() as server:
            done = run(one_page(self.velqo, server.port), env=self.env(XDG_STATE_HOME=None))
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertTrue(os.path.isfile(os.path.join(self.home, ".local/state/velqo/send.log")))
        self.assertFalse(os.path.exists(self.state))

    def test_lintian_finds_no_error_and_the_readme_lists_exactly_the_warnings_it_gives(self):
        done = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", DEB],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        report = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, report)
        self.assertNotRegex(report, r"(?m)^E:", report)
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
            text = readme.read()
        # The README's list: the bullets after "the warnings it still gives".
        listed = text.split("the warnings it still gives", 1)[1].split("\n\n", 2)[1]
        named = set(re.findall(r"(?m)^- `([\w-]+)`", listed))
        self.assertEqual(named, set(re.findall(r"(?m)^W: velqo: ([\w-]+)", report)), report)


class ManualPageTest(Unpacked):
    PAGES = {"en": "share/man/man1/velqo.1.gz", "ru": "share/man/ru/man1/velqo.1.gz"}

    def rendered(self, language):
        page = os.path.join(self.usr, self.PAGES[language])
        done = run(["man", "-l", page], env=self.env(MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(done.stderr, b"")
        return done.stdout.decode()

    def test_groff_warns_of_nothing(self):
        for language, name in self.PAGES.items():
            with gzip.open(os.path.join(self.usr, name), "rb") as page:
                source = page.read()
            # The Russian page is UTF-8: preconv reads it, and only a device
            # with Cyrillic glyphs can set it.
            options = ["-k", "-Tutf8"] if language == "ru" else []
            done = subprocess.run(["groff", *options, "-man", "-ww", "-z"], input=source,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((done.returncode, done.stderr.decode(errors="replace")), (0, ""), language)

    def test_man_shows_every_command_option_and_route_option(self):
        wanted = set(self.help_options()) | {"--retry", "--all", "--outbox"}
        for route in ("snpp", "smtp", "dtmf", "tap", "wctp"):
            wanted |= set(Completion(self.usr, self.env()).offered("velqo pager:%s --" % route))
        wanted |= {"pager:snpp", "pager:smtp", "pager:dtmf", "pager:logfile", "pager:outbox", "pager:tap",
                   "pager:wctp"}
        english, russian = self.rendered("en"), self.rendered("ru")
        self.assertIn("EXIT STATUS", english)
        self.assertIn("КОД ВОЗВРАТА", russian)
        for text in (english, russian):
            self.assertIn("send.log", text)
            for word in sorted(wanted):
                self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(word))


class Completion:
    """Runs the completion function in bash as the bash-completion framework
    does, for a command line typed up to its end."""

    def __init__(self, usr, env):
        self.file = os.path.join(usr, "share/bash-completion/completions/velqo")
        self.env = env

    def offered(self, line):
        script = r'''
            source /usr/share/bash-completion/bash_completion
            source "$1"
            COMP_LINE=$2 COMP_POINT=${#2}
            read -ra COMP_WORDS <<<"$COMP_LINE"
            [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _velqo velqo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf '%s\n' "${COMPREPLY[@]}"
        '''
        done = subprocess.run(["bash", "-c", script, "bash", self.file, line], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.env, timeout=RUN_TIMEOUT)
        if done.returncode != 0 or done.stderr:
            raise AssertionError("completing %r: %s" % (line, done.stderr.decode(errors="replace")))
        return [word for word in done.stdout.decode().split("\n") if word]


class CompletionTest(Unpacked):
    def test_is_valid_bash(self):
        self.assertEqual(subprocess.run(["bash", "-n", Completion(self.usr, self.env()).file]).returncode, 0)

    def test_offers_the_options_verbs_and_values(self):
        complete = Completion(self.usr, self.env()).offered
        offered = complete("velqo --")
        # --all goes with --retry, and is offered only after it.
        # The gateway's options follow velqo serve.
        serve = {"--config", "--system", "--check", "--add-token", "--add-login"}
        for option in sorted(set(self.help_options()) - {"--all"} - serve | {"--retry", "--outbox"}):
            self.assertIn(option, offered)
        self.assertNotIn("--all", offered)
        self.assertEqual(sorted(set(complete("velqo serve --")) & serve), sorted(serve))
        self.assertIn("serve", complete("velqo s"))
        self.assertIn("--all", complete("velqo --retry --"))
        self.assertEqual(complete("velqo pag"), ["pager:snpp", "pager:smtp", "pager:dtmf", "pager:logfile",
                                                 "pager:outbox", "pager:tap", "pager:wctp"])
        # The colon splits words for bash: what is offered goes on after it.
        self.assertEqual(complete("velqo pager:s"), ["snpp", "smtp"])
        self.assertEqual(complete("velqo --lang "), ["en", "ru"])
        cases = [
            ("velqo pager:snpp --", {"--to", "--server", "--subject", "--code-page"}, {"--gateway", "--phone"}),
            ("velqo pager:smtp -p 1 --", {"--gateway", "--from", "--mode", "--tls", "--login", "--ca-file"},
             {"--subject", "--com"}),
            ("velqo pager:dtmf --", {"--phone", "--com", "--pulse", "--tone", "--init"}, {"--server", "--ping"}),
            ("velqo pager:tap -p 1 --", {"--phone", "--com", "--speed", "--framing", "--cut"}, {"--ping", "--mode"}),
            ("velqo pager:wctp --", {"--url", "--from", "--ca-file", "--transient", "--dtd", "--doctype", "--ping"},
             {"--server", "--code-page", "--subject"}),
        ]
        for line, present, absent in cases:
            offered = set(complete(line))
            self.assertLessEqual(present, offered, line)
            self.assertFalse(absent & offered, line)
        self.assertEqual(complete("velqo pager:smtp --mode "), ["1", "2", "3"])
        self.assertEqual(complete("velqo pager:smtp --tls "), ["offered", "required", "implicit", "never"])
        self.assertEqual(complete("velqo pager:tap --framing "), ["7E1", "8N1"])
        self.assertEqual(complete("velqo pager:wctp --dtd "), ["1.1", "1.2", "1.3"])
        self.assertEqual(complete("velqo pager:wctp --url "), [])
        self.assertEqual(complete("velqo pager:snpp -p 1 -- --"), [])
        # Every route's options as its usage names them, short forms included.
        for route in ("snpp", "smtp", "dtmf", "tap", "wctp"):
            done = run([self.velqo, "pager:%s" % route, "--help"], env=self.env())
            self.assertEqual(done.returncode, 0)
            named = set(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", done.stdout.decode()))
            self.assertEqual(set(complete("velqo pager:%s -" % route)), named, route)
        self.assertEqual(complete("velqo pager:snpp --code-page=k"), ["koi8"])


class InstallRulesTest(unittest.TestCase):
    """`cmake --install` into a prefix of its own: the program finds its
    module there, and the units are those systemd accepts."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="velqo-install-")
        cls.prefix = os.path.join(cls.scratch, "opt", "velqo x")
        cls.home = os.path.join(cls.scratch, "user")
        cls.install_env = dict(os.environ, HOME=cls.home)
        for name in ("XDG_DATA_HOME", "XDG_DATA_DIRS"):
            cls.install_env.pop(name, None)
        cls.installed = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                                       stdout=subprocess.PIPE, env=cls.install_env).stdout.decode()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_any_prefix_finds_its_module_and_names_its_program_in_the_service(self):
        home = os.path.join(self.scratch, "home")
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
        transcript = os.path.join(self.scratch, "viewer.jsonl")
        done = run([os.path.join(self.prefix, "bin", "velqo"), "--answers", "-", "--transcript", transcript,
                    "pager:logfile"], env=env, stdin="menu esc\n")
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        with open(transcript, encoding="utf-8") as entries:
            paths = [e["path"] for e in map(json.loads, entries) if e.get("call") == "viewer"]
        self.assertEqual(paths, [os.path.join(home, "state", "velqo", "send.log")])
        # And the gateway's part, which only `velqo serve` loads; a program
        # without it says so.
        config = os.path.join(self.scratch, "gateway.toml")
        with open(config, "w", encoding="utf-8") as out:
            out.write('[snpp]\nlisten = "127.0.0.1:4444"\n[[rule]]\nprefix = "10"\nroute = "snpp"\n'
                      'server = "127.0.0.1"\n')
        done = run([os.path.join(self.prefix, "bin", "velqo"), "serve", "--check", "--config", config], env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertIn(config + ": good; 1 rule(s)", done.stderr.decode())
        alone = os.path.join(self.scratch, "alone")
        os.makedirs(alone, exist_ok=True)
        shutil.copy2(os.path.join(self.prefix, "bin", "velqo"), alone)
        done = run([os.path.join(alone, "velqo"), "serve", "--check", "--config", config], env=env)
        self.assertEqual(done.returncode, 3)
        self.assertIn("velqo: cannot load the gateway " + os.path.join(alone, "velqo-gateway.so"),
                      done.stderr.decode())
        with open(os.path.join(self.prefix, "lib/systemd/user/velqo-retry.service"), encoding="utf-8") as unit:
            # The blank in the prefix needs the path quoted.
            self.assertIn('ExecStart="%s" --retry\n' % os.path.join(self.prefix, "bin", "velqo"), unit.read())

    def test_the_units_go_where_systemd_looks_or_the_install_says_how_to_link_them(self):
        local = os.path.join(self.home, ".local")
        output = subprocess.run(["cmake", "--install", BUILD, "--prefix", local], check=True, stdout=subprocess.PIPE,
                                env=self.install_env).stdout.decode()
        analyze = shutil.which("systemd-analyze")
        searched = None
        if analyze is not None:
            runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.scratch)
            searched = subprocess.run([analyze, "--user", "unit-paths"], stdout=subprocess.PIPE, check=True,
                                      env=dict(self.install_env, XDG_RUNTIME_DIR=runtime)).stdout.decode().split("\n")
        # (prefix, where its units go, what the install said, whether systemd reads them there)
        for prefix, folder, said, read in ((local, "share/systemd/user", output, True),
                                           (self.prefix, "lib/systemd/user", self.installed, False)):
            units = os.path.join(prefix, folder)
            unit_files = ("velqo-retry.service", "velqo-retry.timer", "velqo-gateway.service")
            for unit in unit_files:
                self.assertTrue(os.path.isfile(os.path.join(units, unit)), units)
            if searched is not None:
                self.assertEqual(units in searched, read, (units, searched))
            link = "systemctl --user link " + " ".join("'%s/%s'" % (units, unit) for unit in unit_files)
            self.assertEqual(link in said, not read, said)

    def test_systemd_accepts_the_units(self):
        analyze = shutil.which("systemd-analyze")
        if analyze is None:
            self.skipTest("systemd-analyze is not on this machine: the units are not verified")
        units = os.path.join(self.prefix, "lib", "systemd", "user")
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.scratch)
        # The units' documentation is looked up with man, in this prefix.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, MANPATH=os.path.join(self.prefix, "share", "man"))
        done = subprocess.run([analyze, "--user", "verify", os.path.join(units, "velqo-retry.timer"),
                               os.path.join(units, "velqo-retry.service"), os.path.join(units, "velqo-gateway.service")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=RUN_TIMEOUT)
        self.assertEqual((done.returncode, done.stdout.decode(errors="replace")), (0, ""))
        # The gateway's system unit, as the machine's manager reads it.
        system = os.path.join(self.prefix, "lib", "systemd", "system", "velqo-gateway.service")
        done = subprocess.run([analyze, "verify", system], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                              timeout=RUN_TIMEOUT)
        self.assertEqual((done.returncode, done.stdout.decode(errors="replace")), (0, ""))
        with open(os.path.join(units, "velqo-retry.timer"), encoding="utf-8") as timer:
            text = timer.read()
        self.assertIn("OnCalendar=*:0/5\n", text)
        self.assertIn("Persistent=true\n", text)


if __name__ == "__main__":
    unittest.main()
