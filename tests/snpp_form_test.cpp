// The SNPP send form, opened as the host opens it, sending to a real
// loopback server (or a scripted client where only the values matter).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "settings/settings.h"
#include "support/dialog_layouts.h"
#include "support/fake_dialup.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

// Positions in the form's list of items, counted from 0 as SnppLayout lists them: 38 is the Send
// button, 41 the login name and 43 the login password. The bare numbers that key texts and
// selected below count the same way, so an item inserted into the form shifts every number after
// it.
constexpr int kSend = 38;
constexpr int kLogin = 41;
constexpr int kLoginPassword = 43;

// The MESS line of every connection the server saw, in order, once all have ended.
std::vector<std::string> MessLines(const ScriptServer& server) {
  std::vector<std::string> lines;
  // A conversation still running might not have sent its MESS line yet, so the text is read once
  // every connection has closed.
  EXPECT_TRUE(server.WaitForClosed(server.Connections()));
  for (int i = 0; i < server.Connections(); ++i) {
    const std::string received = server.Received(i);
    const std::size_t at = received.find("MESS ");
    // A connection without a MESS line still adds an empty string, which keeps index i equal to
    // connection i. The line is cut before its CR LF, so "PAGE 101\r\nMESS  Hi \r\nSEND\r\n" gives
    // "MESS  Hi " with the trailing blank kept.
    lines.push_back(at == std::string::npos ? "" : received.substr(at, received.find("\r\n", at) - at));
  }
  return lines;
}

// Joins a scripted loopback server with a fake dialer and a fake pinger. Both fakes record how
// they were used, so a test can tell how far the form got before it ended.
class SnppFormTest : public PluginTest {
 protected:
  SnppFormTest() {
    dialer.connections = 1;  // a dial-up connection is up: the dial-up check passes
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
    // Any command without a script of its own is answered with 250, so a conversation runs through
    // to QUIT unless a test scripts something else.
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  // The dialog as a user fills it: the server, one id, a message, a timeout
  // that a loopback reply always meets; everything else as the form opens.
  DialogAnswer Filled() const {
    DialogAnswer answer;
    // The keys are item numbers: 2 the pager id, 4 the server, 6 the port, 16 the timeout and 28
    // the message. Items left out keep their opening state, which has the reverse order and ping
    // boxes checked.
    answer.texts = {{2, "101"}, {4, server.host()}, {6, std::to_string(server.port())}, {16, "2000"}, {28, "Hello"}};
    answer.press = kSend;
    return answer;
  }

  // The answer has to be queued before the form opens, because the dialog and the sending both run
  // inside OpenFromCommandLine. When it returns, the warnings, log and fakes can be read at once.
  void Send(DialogAnswer answer) {
    host->AnswerDialog(std::move(answer));
    host->OpenFromCommandLine("snpp");
  }


  ScriptServer server;
  FakeRemoteAccess dialer;
  FakePinger pinger;
};

TEST_F(SnppFormTest, TheDialogOpensInItsKnownState) {
  // 600 characters are more than the message field holds; the form is expected to open with the
  // first 511.
  host->SetEditor({std::string(600, 'x')});
  host->AnswerMenu(0);
  host->AnswerDialog({});
  host->OpenFromEditor();
  auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  const HostCall& dialog = *dialogs[0];
  ExpectOpenedAsLaidOut(dialog, SnppLayout(), *host, std::string(511, 'x'));  // the editor's text, cut to the field
  // Closed by Esc: nothing is checked, logged or sent.
  EXPECT_TRUE(host->Warnings().empty());
  EXPECT_TRUE(host->LogTexts().empty());
  EXPECT_EQ(server.Connections(), 0);
}

// Each case changes a filled form in one respect and expects one error. The first three show the
// order of the checks: with server, id and message all empty the server is reported, then the id,
// then the message.
TEST_F(SnppFormTest, RequiredFieldsAndThePartLengthAreCheckedFirst) {
  const struct {
    std::map<int, std::string> texts;
    int error;
  } cases[] = {
      {{{2, ""}, {4, ""}, {28, ""}}, MErrNoSnppServer},
      {{{2, ""}, {28, ""}}, MErrNoPagerId},
      {{{28, ""}}, MErrNoMessage},
      {{{18, "0"}}, MErrBadCut},
      {{{18, "-3"}}, MErrBadCut},
      {{{18, "ten"}}, MErrBadCut},
      {{{18, "10 "}}, MErrBadCut},
      {{{41, "al ice"}}, MErrLoginBlank},
      {{{41, "al\r\nice"}}, MErrLoginBlank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The log file outlives a pass of the loop, so it is removed here; otherwise the exact
    // comparison below would also see the lines of earlier cases.
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    DialogAnswer answer = Filled();
    for (const auto& [item, text] : c.texts) answer.texts[item] = text;
    Send(answer);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(c.error)});
    EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(c.error)});  // no summary line
    EXPECT_EQ(host->Saves(), 0);
  }
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(pinger.hosts.empty());
  // The dialer was not even asked how many connections are up, so the field checks end the form
  // before the dial-up check starts.
  EXPECT_EQ(dialer.counts, 0);
}

TEST_F(SnppFormTest, APageFromTheFormReachesTheServerByteForByte) {
  DialogAnswer answer = Filled();
  // The list is split at the comma alone, and the blank after it stays with the second id. That is
  // why the server sees "PAGE  102 pw" with two blanks, and the result line reads "Result for
  // 102".
  answer.texts[2] = "101, 102";
  answer.texts[8] = "0512251200";
  answer.texts[12] = "2";
  answer.texts[14] = "Meeting";
  answer.texts[20] = "pw";
  answer.texts[22] = "555";
  answer.texts[24] = "Pre";
  answer.texts[26] = "Sig";
  answer.texts[28] = "Room 4 now";
  Send(answer);
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(),
            "PAGE 101 pw\r\nPAGE  102 pw\r\nHOLD 0512251200\r\nCOVER 2\r\nSUBJ Meeting\r\nCALLERID 555\r\n"
            "MESS Pre Room 4 now Sig\r\nSEND\r\nQUIT\r\n");
  auto log = host->LogTexts();
  // One summary, one line for connecting, nine for the commands from the first PAGE to QUIT, and
  // one result for each of the two ids: 1 + 1 + 9 + 2 = 13. The results therefore stand at 11 and
  // 12.
  ASSERT_EQ(log.size(), 13u);
  // The summary leaves out preamble and sign but keeps the blank that joins the preamble to the
  // text, hence the quote followed by a blank.
  EXPECT_EQ(log[0], "[SMPP] To: 101, 102. Message: \" Room 4 now\" via " + server.host() +
                        " (Hold message until 0512251200 ).");
  EXPECT_EQ(log[11], std::string(kLogClosing) + "Result for 101: accepted");
  EXPECT_EQ(log[12], std::string(kLogClosing) + "Result for  102: accepted");
  EXPECT_EQ(host->ReadLog().find("pw\r"), std::string::npos);
  EXPECT_EQ(pinger.hosts, std::vector<std::string>{server.host()});
  EXPECT_TRUE(dialer.dials.empty());  // a connection was up already
  EXPECT_EQ(host->Saves(), 1);
  EXPECT_EQ(host->Restores(), 1);
  EXPECT_EQ(host->calls().back().kind, HostCall::kMenu);  // the screen came back before the menu
}

// DialogItems is shared storage that outlives the form, so a password left in it would still be
// there after the dialog closed. Both ways out are tried: Send and, with -1, Esc.
TEST_F(SnppFormTest, NeitherPasswordStaysBehindOnceTheFormEnds) {
  for (int press : {kSend, -1}) {
    SCOPED_TRACE(press);
    DialogAnswer answer = Filled();
    answer.texts[20] = "secret-pw";
    answer.texts[kLoginPassword] = "login-pw";
    answer.press = press;
    Send(answer);
    EXPECT_STREQ(DialogItems[20].Data, "");
    EXPECT_STREQ(DialogItems[kLoginPassword].Data, "");
  }
  ASSERT_TRUE(server.WaitForClosed());
  // Shows that the password was still in place when the page was sent, so the clearing did not
  // come too early.
  EXPECT_NE(server.Received().find("PAGE 101 secret-pw\r\n"), std::string::npos);
}

// An emptied password field counts as an answer: LOGI then goes out with the name alone, without
// falling back to the stored password. With no login name there is no LOGI line, even though a
// password is stored.
TEST_F(SnppFormTest, ALoginGoesFirstWithTheStoredPasswordUnlessAnotherIsTyped) {
  ASSERT_TRUE(SaveProtectedSetting(kSnppLoginPassValue, "stored-pw"));
  const struct {
    const char* name;
    std::map<int, std::string> texts;
    std::string login_line;
  } cases[] = {
      {"the stored password", {{kLogin, "alice"}}, "LOGI alice stored-pw\r\n"},
      {"one typed over it", {{kLogin, "alice"}, {kLoginPassword, "typed-pw"}}, "LOGI alice typed-pw\r\n"},
      {"the password emptied", {{kLogin, "alice"}, {kLoginPassword, ""}}, "LOGI alice\r\n"},
      {"no login name", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->ClearCalls();
    // A server for each case keeps Received() down to that case's single conversation. Item 6
    // below points the form at its port.
    ScriptServer fresh;
    fresh.Otherwise(Reply::Text("250 OK\r\n"));
    DialogAnswer answer = Filled();
    answer.texts[6] = std::to_string(fresh.port());
    for (const auto& [item, text] : c.texts) answer.texts[item] = text;
    Send(answer);
    ASSERT_TRUE(fresh.WaitForClosed());
    EXPECT_EQ(fresh.Received(), c.login_line + "PAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
    // The form opened with the stored password in its masked edit.
    const std::vector<const HostCall*> dialogs = host->CallsOf(HostCall::kDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_STREQ(dialogs[0]->opened[kLoginPassword].Data, "stored-pw");
  }
  const std::string log = host->ReadLog();
  for (const char* secret : {"stored-pw", "typed-pw"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  // The login name is logged while the password after it is left out.
  EXPECT_NE(log.find(std::string(kLogInner) + "LOGI alice. Server response: 250 OK\r"), std::string::npos);
}

TEST_F(SnppFormTest, AStoredLoginPasswordThatCannotBeReadIsReportedBeforeTheFormOpens) {
  // Three bytes that the setting's reader cannot turn back into a password. The failure does not
  // stop the form: it opens with the masked edit empty.
  const std::vector<uint8_t> damaged = {1, 2, 3};
  ASSERT_TRUE(platform::Current()
                  .registry->CreateKey(kSettingsKey, platform::RegAccess::kWrite)
                  ->SetValue(kSnppLoginPassValue, platform::kRegBinary, damaged.data(), 3));
  host->AnswerDialog({});
  host->OpenFromCommandLine("snpp");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrLoginPassUnreadable)});
  const std::vector<const HostCall*> dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_STREQ(dialogs[0]->opened[kLoginPassword].Data, "");
}

// A CR LF passed through in the message would end the MESS command and let the server read "SEND"
// as a command of its own. Each of the two characters becomes a blank instead, so "two\r\nSEND"
// travels as "two  SEND".
TEST_F(SnppFormTest, LineBreaksNeitherSplitTheSummaryNorAddCommands) {
  DialogAnswer answer = Filled();
  answer.texts[28] = "two\r\nSEND";
  answer.texts[8] = "12\n";
  Send(answer);
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "PAGE 101\r\nHOLD 12 \r\nMESS  two  SEND \r\nSEND\r\nQUIT\r\n");
  // "12\n" turns into "12 ", and the summary adds its own blank before the bracket, which makes
  // two.
  EXPECT_EQ(host->LogTexts()[0],
            "[SMPP] To: 101. Message: \" two  SEND\" via " + server.host() + " (Hold message until 12  ).");
}

TEST_F(SnppFormTest, EmptyNumberFieldsTakeTheirDefaults) {
  FakeNetwork network;
  // Five replies for five reads: the greeting, then one each for PAGE, MESS, SEND and QUIT.
  network.script.reads = {{true, "220 ready\r\n"}, {true, "250\r\n"}, {true, "250\r\n"}, {true, "250\r\n"},
                          {true, "221\r\n"}};
  UsePlatform({.network = &network});
  DialogAnswer answer = Filled();
  // Erasing the entries leaves port and timeout as the form opens them, which is empty. The port
  // then falls back to 444.
  answer.texts.erase(6);
  answer.texts.erase(16);
  // A coverage of blanks counts as none, so no COVER command appears among the lines sent.
  answer.texts[12] = "  ";
  answer.texts[10] = "1 ";
  Send(answer);
  EXPECT_EQ(network.script.port, 444);
  EXPECT_EQ(network.script.sent, (std::vector<std::string>{"PAGE 101", "MESS  Hello ", "SEND", "QUIT"}));
  EXPECT_EQ(timer.sleeps, std::vector<uint32_t>(6, 1000));
  EXPECT_EQ(network.script.connects, 1);  // repeats "1 " is no number: one conversation
  EXPECT_EQ(host->LogTexts()[0], "[SMPP] To: 101. Message: \" Hello\" via " + server.host());
}

// The script throws while the form waits for the reply to PAGE. The exception must still pass
// through the clean-up that disconnects, destroys the client and restores the saved screen.
TEST_F(SnppFormTest, SomethingThrownMidwayStillRestoresTheScreenAndReleasesTheClient) {
  FakeNetwork network;
  network.script.reads = {{true, "220 ready\r\n"}};
  network.script.waits_throw = true;
  UsePlatform({.network = &network});
  Send(Filled());
  EXPECT_EQ(network.script.sent, std::vector<std::string>{"PAGE 101"});
  EXPECT_EQ(network.script.Alive(), 0);
  EXPECT_EQ(network.script.disconnects, 1);
  EXPECT_EQ(host->Saves(), 1);
  EXPECT_EQ(host->OpenScreens(), 0);
}

// A message at least as long as the part length is cut into numbered parts, each sent once
// whatever the repeats say; a shorter one goes whole, as often as the repeats say. With a length
// of 4, "ABCD" gives a single "1/1" and "ABC" with repeats 2 goes twice.
TEST_F(SnppFormTest, CutAndWholeModes) {
  // With a part length of 10 this gives 10 + 10 + 5. The "1/3 " prefix does not count towards the
  // length. Numbers follow the order of sending, so backwards the last piece, UVWXY, becomes 1/3.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  const struct {
    const char* name;
    std::string message, cut, repeats;
    int reverse;
    std::vector<std::string> mess;
  } cases[] = {
      {"forwards", letters, "10", "", 0,
       {"MESS  1/3 ABCDEFGHIJ ", "MESS  2/3 KLMNOPQRST ", "MESS  3/3 UVWXY "}},
      {"backwards", letters, "10", "", 1,
       {"MESS  1/3 UVWXY ", "MESS  2/3 KLMNOPQRST ", "MESS  3/3 ABCDEFGHIJ "}},
      {"as long as the part", "ABCD", "4", "3", 1, {"MESS  1/1 ABCD "}},
      {"one shorter than the part", "ABC", "4", "2", 1, {"MESS  ABC ", "MESS  ABC "}},
      {"a hexadecimal part length", "ABCDEFGHIJKLMNOPQ", "$10", "", 0, {"MESS  1/2 ABCDEFGHIJKLMNOP ", "MESS  2/2 Q "}},
      {"no part length, repeated", "Hi", "", "3", 0, {"MESS  Hi ", "MESS  Hi ", "MESS  Hi "}},
      {"repeats not a number", "Hi", "", "many", 0, {"MESS  Hi "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer fresh;
    fresh.Otherwise(Reply::Text("250 OK\r\n"));
    DialogAnswer answer = Filled();
    answer.texts[6] = std::to_string(fresh.port());
    answer.texts[28] = c.message;
    answer.texts[18] = c.cut;
    answer.texts[10] = c.repeats;
    // The reverse box opens checked, so the forward cases have to clear it explicitly.
    answer.selected[31] = c.reverse;
    Send(answer);
    // Each part or repeat is a conversation of its own, so the list holds one MESS line per
    // connection.
    EXPECT_EQ(MessLines(fresh), c.mess);
  }
  EXPECT_TRUE(host->Warnings().empty());
}

// "0" and "-2" are valid numbers and mean no conversation, unlike "many" in the test above, which
// falls back to one.
TEST_F(SnppFormTest, RepeatsOfZeroOrLessSendNothingButLogTheSummary) {
  for (const char* repeats : {"0", "-2"}) {
    SCOPED_TRACE(repeats);
    std::remove(host->LogPath().c_str());
    // The count runs on across the passes, so it is compared with its value before this one.
    const int saves = host->Saves();
    DialogAnswer answer = Filled();
    answer.texts[10] = repeats;
    Send(answer);
    EXPECT_EQ(host->LogTexts().size(), 1u);
    EXPECT_EQ(host->Saves(), saves + 1);
    EXPECT_EQ(host->OpenScreens(), 0);
  }
  EXPECT_EQ(server.Connections(), 0);
}

// The three fields carry the same bytes so that each shows its own conversion, and the "x" shows
// that ASCII stays as it is. Radio 36 sends the bytes unconverted.
TEST_F(SnppFormTest, TheChosenCodePageConvertsPreambleSignAndMessage) {
  // CP866 capital A (0x80), its small a (0xA0) and the numero sign (0xFC).
  const std::string typed = "\x80\xA0\xFC";
  const struct {
    int radio;
    std::string sent;
  } cases[] = {{34, "\xC0\xE0\xB9"}, {35, "\xE1\xC1\x94"}, {36, typed}, {37, "\xB0\xD0\xF0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    DialogAnswer answer = Filled();
    answer.texts[24] = typed;
    answer.texts[26] = typed;
    answer.texts[28] = "x" + typed;
    // Button 34 opens selected, so all four are set; otherwise it would stay on beside the chosen
    // one.
    for (int radio : {34, 35, 36, 37}) answer.selected[radio] = radio == c.radio ? 1 : 0;
    Send(answer);
  }
  const std::vector<std::string> mess = MessLines(server);
  ASSERT_EQ(mess.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // The cases run one after the other against the same server, so connection i belongs to case
    // i.
    EXPECT_EQ(mess[i], "MESS " + cases[i].sent + " x" + cases[i].sent + " " + cases[i].sent);
  }
  // The summary shows the message as typed.
  EXPECT_EQ(host->LogTexts()[0], "[SMPP] To: 101. Message: \" x" + typed + "\" via " + server.host());
}

TEST_F(SnppFormTest, AFailedConversationIsFollowedByTheNext) {
  // The trailing 1 limits the break to the first PAGE; the second conversation gets the usual 250
  // and completes.
  server.On("PAGE", Reply::Close(), 1);  // the first conversation breaks off
  DialogAnswer answer = Filled();
  answer.texts[10] = "2";
  Send(answer);
  ASSERT_TRUE(server.WaitForClosed(2));
  EXPECT_EQ(server.Received(0), "PAGE 101\r\n");
  EXPECT_EQ(server.Received(1), "PAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrClosedByServer)});
  EXPECT_EQ(host->OpenScreens(), 0);
}

TEST_F(SnppFormTest, EscEndsOnlyTheConversationThatRuns) {
  bool pressed = false;
  host->on_call = [&](const HostCall& call) {
    // The second line of the status box names the step, so the key is pressed while PAGE is under
    // way. Without the flag the second conversation, which also shows "PAGE 101", would be aborted
    // too.
    if (!pressed && call.kind == HostCall::kMessage && call.texts.size() > 1 && call.texts[1] == "PAGE 101") {
      console.PressEsc();
      pressed = true;
    }
  };
  DialogAnswer answer = Filled();
  answer.texts[18] = "3";
  answer.texts[28] = "abcdef";
  answer.selected[31] = 0;
  Send(answer);
  ASSERT_TRUE(server.WaitForClosed(2));
  EXPECT_EQ(server.Received(0), "PAGE 101\r\n");
  // The cut yields "abc" and "def". The first is lost with its conversation, while the second goes
  // out still numbered 2/2.
  EXPECT_EQ(server.Received(1), "PAGE 101\r\nMESS  2/2 def \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrAborted)});
}

TEST_F(SnppFormTest, PingAndDialUpComeAfterTheChecksAndCanEndTheForm) {
  // The ping fails: MsgId 28, nothing sent, no summary.
  pinger.result = platform::PingResult::kNoReply;
  Send(Filled());
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoPing)});
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(MErrNoPing)});

  // Unchecked, the ping is not made.
  pinger.hosts.clear();
  DialogAnswer unchecked = Filled();
  // The pinger would still answer kNoReply here, so a conversation that reaches the server proves
  // the ping was skipped.
  unchecked.selected[32] = 0;
  Send(unchecked);
  EXPECT_TRUE(pinger.hosts.empty());
  EXPECT_EQ(server.Connections(), 1);

  // No dial-up connection and no entry set: MsgId 23 before any ping.
  std::remove(host->LogPath().c_str());
  host->ClearCalls();
  dialer.connections = 0;
  // The ping would now succeed, which leaves the missing dial-up entry as the one reason for the
  // form to end.
  pinger.result = platform::PingResult::kReply;
  Send(Filled());
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoRasEntry)});
  EXPECT_TRUE(pinger.hosts.empty());
  EXPECT_EQ(server.Connections(), 1);
}

// A settings store that holds one dial-up entry name and takes nothing in.
class StoredEntry : public platform::Registry {
 public:
  explicit StoredEntry(std::string entry) : entry_(std::move(entry)) {}
  // Path and access are ignored: whatever key is asked for, the caller gets its own Key holding
  // the same entry name.
  std::unique_ptr<platform::RegistryKey> CreateKey(const std::string&, platform::RegAccess) override {
    return std::make_unique<Key>(entry_);
  }

 private:
  class Key : public platform::RegistryKey {
   public:
    // The closing zero belongs to the stored string, so "MyIsp" is reported with a size of 6.
    explicit Key(std::string entry) : data_(entry.begin(), entry.end()) { data_.push_back(0); }
    bool QueryValue(const std::string& name, uint32_t* type, uint32_t* size) override {
      *type = platform::kRegSz;
      *size = static_cast<uint32_t>(data_.size());
      // Type and size are filled in for any name; the return value alone tells the caller whether
      // the value exists.
      return name == kRasEntryValue;
    }
    bool ReadValue(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) override {
      *type = platform::kRegSz;
      *data = data_;
      return name == kRasEntryValue;
    }
    // Refusing every write means nothing the form tries to save can change the entry.
    bool SetValue(const std::string&, uint32_t, const uint8_t*, uint32_t) override { return false; }

   private:
    std::vector<uint8_t> data_;
  };
  std::string entry_;
};

// With no connection up and a stored entry that the dialer knows, the form dials by itself instead
// of ending with an error.
TEST_F(SnppFormTest, DialsTheStoredEntryThenPingsAndSends) {
  StoredEntry store("MyIsp");
  UsePlatform({.registry = &store});
  dialer.connections = 0;
  dialer.entries = {"MyIsp"};
  std::vector<std::string> order;
  dialer.on_dial = [&](const platform::DialParams&) { order.push_back("dial"); };
  host->on_call = [&](const HostCall& call) {
    // The box with a single line is the one shown while connecting; the boxes for later steps have
    // more lines and are left out of the order.
    if (call.kind == HostCall::kMessage && call.texts.size() == 1) order.push_back("connecting");
  };
  Send(Filled());
  ASSERT_EQ(dialer.dials.size(), 1u);
  EXPECT_EQ(dialer.dials[0].entry, "MyIsp");
  EXPECT_EQ(pinger.hosts, std::vector<std::string>{server.host()});
  EXPECT_EQ(order, (std::vector<std::string>{"dial", "connecting"}));
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "PAGE 101\r\nMESS  Hello \r\nSEND\r\nQUIT\r\n");
}

}  // namespace
}  // namespace velqo::testing
