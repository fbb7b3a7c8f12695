// Dial-up through pppd, exercised with a stand-in program that records its
// arguments, what it read from the options pipe and how it was started (this
// kernel has no PPP, so nothing can really dial here).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialup/dialup.h"
#include "platform/posix/dialer_posix.h"
#include "platform/posix/posix_layers.h"
#include "settings/settings.h"
#include "support/plugin_fixture.h"
#include "support/ppp_setup.h"
#include "support/scoped_env.h"

namespace velqo::testing {
namespace {

using platform::DialHandle;
using platform::DialParams;
using platform::posix::PppDialer;
using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of a pppd options file, read as pppd reads them: blanks part
// words, double quotes group them, a backslash takes up to three octal digits
// or stands before a character meant as itself.
Lines PppWords(const std::string& text) {
  Lines words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\' && i + 1 < text.size()) {
        ++i;
        if (text[i] >= '0' && text[i] <= '7') {
          int value = 0, n = 0;
          for (; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n, ++i) value = value * 8 + (text[i] - '0');
          --i;
          word += static_cast<char>(value);
        } else {
          word += text[i];
        }
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (std::isspace(static_cast<unsigned char>(c)) || c == '#')) {
        break;
      } else {
        word += c;
      }
    }
    words.push_back(word);
  }
  return words;
}

class PppDialerTest : public ::testing::Test {
 protected:
  PppDialerTest() {
    peers = dir.Make("peers");
    out = dir.Make("out");
    WriteFile(peers + "/MyIsp", "/dev/null 115200\n");
    WriteFile(peers + "/office", "\n");
    dialer.SetPeersFolder(peers);
    dialer.SetDialTimeout(10000);
    StandIn("exit 0");
  }

  // The stand-in for pppd: records, then runs `tail` (shell commands).
  void StandIn(const std::string& tail) {
    program = dir.File("pppd-stand-in");
    WriteFile(program,
              "#!/bin/sh\n"
              "out='" + out + "'\n"
              "printf '%s\\n' \"$@\" > \"$out/args\"\n"
              "cat /dev/fd/3 > \"$out/options\"\n"
              "env > \"$out/env\"\n"
              "readlink /proc/$$/fd/0 > \"$out/stdin\"\n"
              "echo $$ > \"$out/pid\"\n"
              "cut -d' ' -f6 /proc/$$/stat > \"$out/session\"\n" +
                  tail + "\n");
    chmod(program.c_str(), 0755);
    dialer.SetProgram(program);
  }
  std::string Out(const std::string& name) const { return ReadFile(out + "/" + name); }
  static pid_t ReadPid(const std::string& text) { return static_cast<pid_t>(std::stol(text)); }

  // True when `pid` ends within five seconds (or is gone already).
  static bool Ends(pid_t pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd ready{fd, POLLIN, 0};
    const bool ended = poll(&ready, 1, 5000) == 1;
    close(fd);
    return ended;
  }

  TempDir dir;
  std::string peers, out, program;
  PppDialer dialer;
};

TEST_F(PppDialerTest, ThePhonebookIsThePeerFiles) {
  WriteFile(peers + "/.hidden", "");
  std::filesystem::create_directory(peers + "/folder");
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(dialer.ListEntries(&names));
  EXPECT_EQ(names, (Lines{"MyIsp", "office"}));

  dialer.SetPeersFolder(dir.File("no-such-folder"));
  EXPECT_FALSE(dialer.ListEntries(&names));
}

TEST_F(PppDialerTest, ActiveConnectionsArePppInterfacesThatAreUp) {
  const std::string net = dir.Make("net");
  auto interface = [&](const std::string& name, const std::string& flags) {
    std::filesystem::create_directories(net + "/" + name);
    if (!flags.empty()) WriteFile(net + "/" + name + "/flags", flags);
  };
  interface("ppp0", "0x1091\n");  // up
  interface("ppp1", "0x1090\n");  // down
  interface("eth0", "0x1003\n");  // up, not a dial-up link
  interface("ppp2", "");          // no flags to read
  dialer.SetInterfacesFolder(net);
  int count = -1;
  ASSERT_TRUE(dialer.CountConnections(&count));
  EXPECT_EQ(count, 1);
  interface("ppp3", "0x11\n");
  ASSERT_TRUE(dialer.CountConnections(&count));
  EXPECT_EQ(count, 2);

  dialer.SetInterfacesFolder(dir.File("none"));
  EXPECT_FALSE(dialer.CountConnections(&count));
  EXPECT_EQ(count, 0);

  PppDialer machine;  // this machine's own interfaces: none is a dial-up link
  ASSERT_TRUE(machine.CountConnections(&count));
  EXPECT_EQ(count, 0);
}

TEST_F(PppDialerTest, CredentialsGoThroughThePipeNeverTheCommandLineOrEnvironment) {
  const std::string password = "p\"a\\ss #1\n\x8E' end";
  DialHandle handle = 99;
  EXPECT_EQ(dialer.Dial({"MYISP", "us er", password}, &handle), 0u);
  EXPECT_EQ(handle, 0u);  // the link belongs to pppd now
  EXPECT_EQ(SplitLines(Out("args")), (Lines{"call", "MyIsp", "updetach", "file", "/dev/fd/3"}));
  EXPECT_EQ(PppWords(Out("options")), (Lines{"user", "us er", "password", password}));
  for (const std::string& recorded : {Out("args"), Out("env")}) {
    EXPECT_EQ(recorded.find("p\"a"), std::string::npos);
    EXPECT_EQ(recorded.find("end"), std::string::npos);
  }
  EXPECT_EQ(Out("stdin"), "/dev/null\n");   // never the host's terminal
  EXPECT_EQ(Out("session"), Out("pid"));     // a session of its own
}

TEST_F(PppDialerTest, EmptyCredentialsAreLeftToThePeerFile) {
  DialHandle handle = 0;
  EXPECT_EQ(dialer.Dial({"office", "", ""}, &handle), 0u);
  EXPECT_EQ(Out("options"), "");
  EXPECT_EQ(dialer.Dial({"office", "me", ""}, &handle), 0u);
  EXPECT_EQ(PppWords(Out("options")), (Lines{"user", "me"}));
}

// How the process that loaded the plugin may treat SIGCHLD, for as long as
// the object lives.
class ChildSignal {
 public:
  enum Kind { kDefault, kIgnored, kReapedByAHandler };
  explicit ChildSignal(Kind kind) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = kind == kDefault ? SIG_DFL : kind == kIgnored ? SIG_IGN : ReapAll;
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, &saved_);
  }
  ~ChildSignal() { sigaction(SIGCHLD, &saved_, nullptr); }

 private:
  // As hosts that start programs do: every child that ends is reaped at once.
  static void ReapAll(int) {
    const int saved_errno = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved_errno;
  }
  struct sigaction saved_ {};
};

TEST_F(PppDialerTest, TheOutcomeIsPppdsWhateverTheHostDoesWithSigchld) {
  for (ChildSignal::Kind kind : {ChildSignal::kDefault, ChildSignal::kIgnored, ChildSignal::kReapedByAHandler}) {
    SCOPED_TRACE(kind);
    const ChildSignal disposition(kind);
    StandIn("exit 0");
    for (int n = 0; n < 5; ++n) {
      DialHandle handle = 99;
      EXPECT_EQ(dialer.Dial({"MyIsp", "u", "p"}, &handle), 0u);
      EXPECT_EQ(handle, 0u);  // up: nothing to hang up
    }

    // A failed dial is hung up with everything it started.
    StandIn("sleep 60 & echo $! > \"$out/helper\"\nexit 7");
    DialHandle handle = 0;
    EXPECT_EQ(dialer.Dial({"MyIsp", "u", "p"}, &handle), 7u);
    ASSERT_NE(handle, 0u);
    const pid_t helper = ReadPid(Out("helper"));
    EXPECT_EQ(kill(helper, 0), 0);  // still running until hung up
    dialer.HangUp(handle);
    EXPECT_TRUE(Ends(helper));

    // A dial that does not end in time is given up and hung up.
    StandIn("exec sleep 60");
    dialer.SetDialTimeout(200);
    EXPECT_EQ(dialer.Dial({"MyIsp", "u", "p"}, &handle), platform::posix::kDialNotCompleted);
    ASSERT_NE(handle, 0u);
    const pid_t pppd = ReadPid(Out("pid"));
    EXPECT_EQ(kill(pppd, 0), 0);
    dialer.HangUp(handle);
    EXPECT_TRUE(Ends(pppd));
    dialer.HangUp(handle);  // once only
    dialer.SetDialTimeout(10000);
  }
  // Nothing of the dials is left for the host to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(PppDialerTest, PppdGetsNoneOfTheHostsDescriptorsNorItsSignalChoices) {
  const std::string marker = dir.File("host-file");
  WriteFile(marker, "");
  const int inherited = open(marker.c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(inherited, 0);
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &saved);
  StandIn("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$out/fds\"\n"
          // Read by the shell itself: a command it forked would see its mask during the fork.
          "while read -r name value; do case $name in SigBlk:|SigIgn:) echo \"$name $value\";; esac; done"
          " < /proc/$$/status > \"$out/signals\"\nexit 0");
  DialHandle handle = 0;
  EXPECT_EQ(dialer.Dial({"MyIsp", "u", "p"}, &handle), 0u);
  sigaction(SIGTERM, &saved, nullptr);
  close(inherited);
  EXPECT_EQ(Out("fds").find(marker), std::string::npos) << Out("fds");
  EXPECT_EQ(Out("signals"), "SigBlk: 0000000000000000\nSigIgn: 0000000000000000\n");
}

TEST_F(PppDialerTest, TheEnvironmentNeverChangesWhatIsDialled) {
  const ScopedEnv peers_env{"VELQO_PPP_PEERS", peers};
  const ScopedEnv program_env{"VELQO_PPPD", program};
  const PppDialer fresh;
  const PppDialer* setups[] = {&fresh, &platform::posix::MachineDialer()};
  for (const PppDialer* setup : setups) {
    EXPECT_EQ(setup->PeersFolder(), "/etc/ppp/peers");
    EXPECT_EQ(setup->Program(), "/usr/sbin/pppd");
  }
}

TEST_F(PppDialerTest, NothingRunsForAnUnknownEntryOrAMissingProgram) {
  DialHandle handle = 5;
  EXPECT_EQ(dialer.Dial({"../MyIsp", "u", "p"}, &handle), platform::posix::kDialNotCompleted);
  EXPECT_EQ(dialer.Dial({"nobody", "u", "p"}, &handle), platform::posix::kDialNotCompleted);
  EXPECT_FALSE(FileExists(out + "/args"));
  EXPECT_EQ(handle, 0u);
  dialer.SetProgram(dir.File("no-such-program"));
  EXPECT_EQ(dialer.Dial({"MyIsp", "u", "p"}, &handle), platform::posix::kDialNotCompleted);
  EXPECT_EQ(handle, 0u);
  dialer.HangUp(0);  // nothing to do
}

// The plugin's own dialer, pointed at a stand-in by the test, under the
// dial-up rule of the send forms.
class PppDialUpRuleTest : public PluginTest {
 protected:
  PppDialUpRuleTest() {
    host->OpenFromMenu();
    WriteFile(peers + "/MyIsp", "\n");
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.File("args") + "'\nexit 0\n");
    chmod(program.c_str(), 0755);
  }
  ~PppDialUpRuleTest() override {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
  }
  std::string peers = dir.Make("ppp-peers");
  std::string program = dir.File("pppd");
  ScopedPppSetup ppp{peers, program};
};

TEST_F(PppDialUpRuleTest, TheConfiguredEntryIsDialledThroughPppd) {
  RasEntry = "myisp";
  RasLogin = "user";
  RasPass = "secret";
  EXPECT_TRUE(EntryExists("MYISP"));
  EXPECT_TRUE(EnsureDialUp(true));
  EXPECT_EQ(SplitLines(ReadFile(dir.File("args"))), (Lines{"call", "MyIsp", "updetach", "file", "/dev/fd/3"}));
  EXPECT_EQ(host->OpenScreens(), 0);
  EXPECT_TRUE(host->LogTexts().empty());

  RasEntry = "elsewhere";
  EXPECT_FALSE(EnsureDialUp(true));
  EXPECT_EQ(host->LogTexts().size(), 2u);  // the missing entry, then the failed dial-up
}

}  // namespace
}  // namespace velqo::testing
