// Where the secrets may and may not go. After a dial-up password and an SNPP
// login password are saved through the configuration dialog and SNPP and SMTP
// sends run with a pager password and that login, dialling up through the
// plugin's pppd dialer (a stand-in program that records how it was started),
// no secret is in "send.log", in the text of any box, in any file under the
// user's folders in the clear, nor in the dialler's arguments or environment.
// The pager and login passwords do go to the paging server and the dial-up
// password to pppd's options pipe, which shows that all were in use.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/plugin_fixture.h"
#include "support/ppp_setup.h"
#include "support/scoped_env.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

const std::string kDialUpSecret = "Dial-Up-Secret-7x";
const std::string kPagerSecret = "Pager-Secret-9q";
const std::string kLoginSecret = "Login-Secret-4w";

std::string Hex(const std::string& text, const char* digits) {
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Every form in which a secret could stand in a file: as it is, or as the hex
// digits of a binary value in either case.
void ExpectNoSecretIn(const std::string& where, const std::string& content) {
  for (const std::string& secret : {kDialUpSecret, kPagerSecret, kLoginSecret}) {
    for (const std::string& form : {secret, Hex(secret, "0123456789abcdef"), Hex(secret, "0123456789ABCDEF")}) {
      EXPECT_EQ(content.find(form), std::string::npos) << where << " holds " << secret;
    }
  }
}

class SecretsTest : public PluginTest {
 protected:
  SecretsTest() {
    WriteFile(peers + "/MyIsp", "\n");
    // The stand-in for pppd: records its arguments, its environment and the
    // options that came through the pipe, then reports the link up.
    WriteFile(program,
              "#!/bin/sh\n"
              "out='" + out + "'\n"
              "n=$(ls \"$out\" | wc -l)\n"
              "printf '%s\\n' \"$0\" \"$@\" > \"$out/args$n\"\n"
              "env > \"$out/env$n\"\n"
              "cat /dev/fd/3 > \"$out/options$n\"\n"
              "exit 0\n");
    chmod(program.c_str(), 0755);
    UsePlatform({.pinger = &pinger});
    server.On("QUIT", Reply::Final("221 bye\r\n"));
    server.On("DATA", Reply::Text("354 go on\r\n")).QuietUntil(".");
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }
  ~SecretsTest() override {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
  }

  // Every file the stand-in wrote whose name starts with `prefix`.
  std::vector<std::string> Recorded(const std::string& prefix) const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(ReadFile(entry.path()));
    }
    return files;
  }

  std::string home = dir.Make("home");
  ScopedEnv home_env{"HOME", home};
  ScopedEnv config_env{"XDG_CONFIG_HOME", home + "/.config"};
  ScopedEnv state_env{"XDG_STATE_HOME", home + "/.local/state"};
  ScopedEnv data_env{"XDG_DATA_HOME", home + "/.local/share"};
  std::string peers = dir.Make("ppp-peers");
  std::string out = dir.Make("pppd-out");
  std::string program = dir.File("pppd");
  ScopedPppSetup ppp{peers, program};
  FakePinger pinger;
  ScriptServer server;
};

TEST_F(SecretsTest, NoPasswordIsLoggedShownStoredInTheClearOrPassedToAProgram) {
  // The dial-up and SNPP login passwords, saved; then the dialog opened once more, and left.
  host->AnswerDialog({{{2, "MyIsp"}, {4, "dialer"}, {6, kDialUpSecret}, {12, kLoginSecret}}, {}, 7});
  ASSERT_EQ(host->Configure(), -1);
  host->AnswerDialog({{}, {}, -1});
  host->Configure();

  const std::string port = std::to_string(server.port());
  // An SNPP page with the pager password and a login whose password is the stored one, cut in two parts,
  // dialling up first.
  host->AnswerDialog({{{2, "101,102"}, {4, server.host()}, {6, port}, {16, "2000"}, {18, "3"}, {20, kPagerSecret},
                       {28, "Hello"}, {41, "alice"}},
                      {},
                      38});
  host->OpenFromCommandLine("snpp");
  // A page with the passwords to a server that does not answer, for the error box and its log line.
  host->AnswerDialog({{{2, "103"}, {4, server.host()}, {6, std::to_string(UnusedPort())}, {20, kPagerSecret},
                       {28, "Hello"}, {41, "alice"}, {43, kLoginSecret}},
                      {},
                      38});
  host->OpenFromCommandLine("snpp");
  // A mail, dialling up too.
  host->AnswerDialog({{{2, "104"}, {4, server.host()}, {6, port}, {10, "2000"}, {22, "Hello"},
                       {35, "gate.example"}, {37, "me@example.org"}},
                      {{18, 0}, {19, 1}},
                      32});
  host->OpenFromCommandLine("smtp");
  EXPECT_TRUE(server.WaitForClosed(3));

  // Every secret was in use.
  EXPECT_EQ(server.Received(0).find("LOGI alice " + kLoginSecret + "\r\nPAGE 101 " + kPagerSecret + "\r\n"), 0u);
  const std::vector<std::string> options = Recorded("options");
  EXPECT_EQ(options.size(), 3u);  // three sends, each dialling up
  for (const std::string& text : options) EXPECT_NE(text.find("password \"Dial"), std::string::npos) << text;
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrConnect)});

  ExpectNoSecretIn("send.log", host->ReadLog());
  for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
    for (const std::string& text : box->texts) ExpectNoSecretIn("a box", text);
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.is_regular_file()) ExpectNoSecretIn(entry.path(), ReadFile(entry.path()));
  }
  for (const char* prefix : {"args", "env"}) {
    const std::vector<std::string> recorded = Recorded(prefix);
    EXPECT_EQ(recorded.size(), 3u) << prefix;
    for (const std::string& text : recorded) ExpectNoSecretIn(std::string("pppd's ") + prefix, text);
  }
}

}  // namespace
}  // namespace velqo::testing
