#!/usr/bin/env python3
"""scripts/install-deps against a machine of its own: apt-get, dpkg-query and
the service tools are stand-ins on PATH that keep what is installed in a state
file, and policy-rc.d lies under a DPKG_ROOT of the test's. The package lists
are the real ones of scripts/packages.d/."""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
LISTS = ROOT / "scripts" / "packages.d"
TOOLS = ("apt-get", "dpkg-query", "dpkg", "deb-systemd-helper", "update-rc.d", "systemctl", "sudo")

# One program for every stand-in, told apart by the name it is called by.
STAND_IN = r'''#!/usr/bin/python3
import json, os, subprocess, sys
path = os.environ["FAKE_STATE"]
with open(path) as f:
    state = json.load(f)
name, args = os.path.basename(sys.argv[0]), sys.argv[1:]
if name == "sudo":
    os.execvp(args[0], args)
state["calls"].append([name] + args)
code = 0
if name == "apt-get" and "install" in args:
    # What policy-rc.d says of a start while the packages go in.
    policy = os.path.join(os.environ["DPKG_ROOT"], "usr/sbin/policy-rc.d")
    state["policy_during_install"] = subprocess.run([policy, "hylafax", "start"]).returncode \
        if os.access(policy, os.X_OK) else None
    for pkg in [a for a in args if not a.startswith("-") and a != "install"]:
        for new in [pkg] + state["depends"].get(pkg, []):
            if new not in state["installed"]:
                state["installed"].append(new)
elif name == "dpkg-query" and args[0] == "-L":
    print("\n".join(state["files"].get(args[1], ["/."])))
elif name == "dpkg-query":
    form = args[1][len("-f="):].encode().decode("unicode_escape")
    names = args[2:] or state["installed"]
    for pkg in names:
        if pkg not in state["installed"]:
            code = 1
            continue
        sys.stdout.write(form.replace("${binary:Package}", pkg).replace("${db:Status-Status}", "installed"))
elif name == "dpkg" and args == ["--print-foreign-architectures"]:
    print("i386")
with open(path, "w") as f:
    json.dump(state, f)
sys.exit(code)
'''

HYLAFAX_FILES = ["/etc/init.d/hylafax", "/lib/systemd/system/faxq.service", "/lib/systemd/system/hfaxd.service",
                 "/lib/systemd/system/hylafax.service", "/usr/sbin/hfaxd"]


def listed(name):
    words = []
    for line in (LISTS / name).read_text(encoding="utf-8").splitlines():
        words += line.split("#", 1)[0].split()
    return words


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="velqo-install-deps-")
        self.addCleanup(shutil.rmtree, self.scratch)
        tools = os.path.join(self.scratch, "bin")
        os.makedirs(tools)
        program = os.path.join(tools, "stand-in")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, 0o755)
        for tool in TOOLS:
            os.symlink(program, os.path.join(tools, tool))
        self.root = os.path.join(self.scratch, "root")
        self.policy = os.path.join(self.root, "usr/sbin/policy-rc.d")
        os.makedirs(os.path.dirname(self.policy))
        self.state = os.path.join(self.scratch, "state.json")
        self.env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"], FAKE_STATE=self.state,
                        DPKG_ROOT=self.root)

    def machine(self, installed=(), depends=None, files=None):
        with open(self.state, "w") as f:
            json.dump({"installed": list(installed), "depends": depends or {}, "files": files or {},
                       "calls": []}, f)

    def install(self, *group):
        done = subprocess.run([str(ROOT / "scripts" / "install-deps"), *group], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(self.state) as f:
            return json.load(f)

    @staticmethod
    def asked(state):
        return [a for c in state["calls"] if c[:2] == ["apt-get", "-o"] and "install" in c
                for a in c[c.index("install") + 1:] if not a.startswith("-")]

    @staticmethod
    def service_calls(state):
        return [c for c in state["calls"] if c[0] in ("deb-systemd-helper", "update-rc.d")]

    def test_run_installs_only_what_building_and_running_velqo_needs(self):
        self.machine()
        asked = self.asked(self.install("run"))
        self.assertEqual(sorted(asked), sorted(listed("run.txt")))
        for heavy in ("wine32:i386", "g++-mingw-w64-i686", "clang-14", "llvm-14", "lintian", "hylafax-server",
                      "libgtest-dev", "python3-aiosmtpd"):
            self.assertNotIn(heavy, asked)
        # Nothing the tests need sits in the run list as well.
        for other in sorted(LISTS.glob("*.txt")):
            if other.name != "run.txt":
                self.assertFalse(set(listed(other.name)) & set(asked), other.name)

    def test_new_services_never_start_and_are_left_disabled(self):
        machine_policy = b"#!/bin/sh\nexit 0\n"  # the machine's own, which lets services start
        with open(self.policy, "wb") as f:
            f.write(machine_policy)
        os.chmod(self.policy, 0o755)
        # A dependency that the lists do not name brings a service of its own.
        self.machine(depends={"tmux": ["some-daemon"]},
                     files={"hylafax-server": HYLAFAX_FILES,
                            "some-daemon": ["/usr/lib/systemd/system/some-daemon.socket"]})
        state = self.install()
        self.assertEqual(state["policy_during_install"], 101)
        with open(self.policy, "rb") as f:
            self.assertEqual(f.read(), machine_policy)
        self.assertFalse(os.path.exists(self.policy + ".velqo-saved"))
        self.assertEqual(sorted(self.service_calls(state)), sorted([
            ["deb-systemd-helper", "disable", "faxq.service"], ["deb-systemd-helper", "disable", "hfaxd.service"],
            ["deb-systemd-helper", "disable", "hylafax.service"], ["update-rc.d", "hylafax", "disable"],
            ["deb-systemd-helper", "disable", "some-daemon.socket"]]))

    def test_a_service_the_machine_had_is_left_as_it_was(self):
        self.machine(installed=["hylafax-server"], files={"hylafax-server": HYLAFAX_FILES})
        state = self.install()
        self.assertNotIn("hylafax-server", self.asked(state))
        self.assertEqual(self.service_calls(state), [])
        self.assertEqual(state["policy_during_install"], 101)
        self.assertFalse(os.path.exists(self.policy), "no policy-rc.d is left where the machine had none")

    def test_nothing_missing_installs_nothing(self):
        every = [pkg for name in sorted(LISTS.glob("*.txt")) for pkg in listed(name.name)]
        self.machine(installed=every)
        state = self.install()
        self.assertEqual(state["calls"][-1][0], "dpkg-query")
        self.assertFalse([c for c in state["calls"] if c[0] == "apt-get"])
        self.assertFalse(os.path.exists(self.policy))


if __name__ == "__main__":
    unittest.main()
