// The SNPP server's side of RFC 1861, fed as clients send it: each case a
// client's lines and the replies the gateway must give, in order.
#include "snpp_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqo::gateway {
namespace {

// The gate that the sessions under test talk to. sent holds only the requests it accepted, while
// callers gets an entry on each Send, so a test can tell a refused page from one that never
// reached the gate.
class FakeGate : public SnppGate {
 public:
  bool anonymous = true;
  SnppReply answer{250, "Message Sent Successfully"};
  std::vector<PageRequest> sent;
  std::vector<std::string> callers;

  bool Serves(std::string_view id) override { return id.substr(0, 2) == "10"; }
  // Without a password the result is just the anonymous flag, whatever the name. With one, only
  // ops and its exact password pass; that password has a blank inside, so the session must hand
  // over the rest of the line and not one word.
  bool Login(std::string_view name, const std::optional<std::string>& password) override {
    if (!password) return anonymous;
    return name == "ops" && *password == "s3cret word";
  }
  bool Anonymous() override { return anonymous; }
  SnppReply Send(const PageRequest& request, const std::string& caller) override {
    if (answer.code == 250) sent.push_back(request);
    callers.push_back(caller);
    return answer;
  }
};

// The codes of the replies in `out`, one per line.
std::vector<int> Codes(const std::string& out) {
  std::vector<int> codes;
  std::size_t at = 0;
  while (at < out.size()) {
    codes.push_back(std::stoi(out.substr(at, 3)));
    // Relies on CR LF after each reply: the search starts at the code and steps two past the line
    // end, onto the next code.
    at = out.find("\r\n", at) + 2;
  }
  return codes;
}

struct Case {
  const char* name;
  bool anonymous;
  const char* client;
  std::vector<int> codes;
};

TEST(SnppSession, RepliesAsTheRfcHasThem) {
  // After QUIT the session stays silent, so that row has fewer codes than commands. In "pages need
  // a login" DATA gets 550 and not 354, so the LOGI after it is still read as a command; it fails
  // because this gate takes no login without a password. The hold 261331000000 is refused because
  // its month, in the form YYMMDDHHMMSS, would be 13.
  const Case cases[] = {
      {"what sendpage sends, without QUIT",
       true,
       "LOGI root\r\nSITE HELP NOTIFY\r\nLEVE 1\r\nPAGE 1001\r\nMESS Disk full\r\nSEND\r\n",
       {250, 500, 250, 250, 250, 250}},
      {"several ids, then QUIT",
       true,
       "PAGE 1001\r\nPAGE 1002 4321\r\nMESS x\r\nSEND\r\nQUIT\r\n",
       {250, 250, 250, 250, 221}},
      {"an id no rule serves", true, "PAGE 2001\r\nPAGE\r\n", {550, 550}},
      {"SEND before it is complete", true, "SEND\r\nPAGE 1001\r\nSEND\r\n", {503, 250, 503}},
      {"a second message", true, "MESS a\r\nMESS b\r\nDATA\r\n", {250, 503, 503}},
      {"an empty message", true, "MESS\r\nMESS   \r\n", {550, 550}},
      {"RESE forgets the transaction", true, "PAGE 1001\r\nMESS a\r\nRESE\r\nSEND\r\n", {250, 250, 250, 503}},
      {"levels, alerts, coverage",
       true,
       "LEVE 0\r\nLEVE 11\r\nLEVE 12\r\nLEVE x\r\nALER 1\r\nALER 2\r\nCOVE 3\r\nCOVE z\r\n",
       {250, 250, 550, 550, 250, 550, 250, 550}},
      {"holds",
       true,
       "HOLD 261231235959\r\nHOLD 261231235959 -0500\r\nHOLD 261331000000\r\nHOLD soon\r\n",
       {250, 250, 550, 550}},
      {"caller id and subject", true, "CALL 5551234\r\nSUBJ Disk\r\nSUBJ\r\n", {250, 250, 550}},
      {"lower case and long forms", true, "page 1001\r\nmessage hi\r\nSENd\r\n", {250, 250, 250}},
      {"unknown commands", true, "2WAY\r\nSITE JQUEUE yes\r\nXYZZY\r\n", {500, 500, 500}},
      {"bare LF line ends", true, "PAGE 1001\nMESS a\nSEND\n", {250, 250, 250}},
      {"pages need a login", false, "PAGE 1001\r\nMESS a\r\nDATA\r\nLOGI root\r\n", {550, 550, 550, 550}},
      {"a login with its password",
       false,
       "LOGI ops s3cret word\r\nPAGE 1001\r\nMESS a\r\nSEND\r\n",
       {250, 250, 250, 250}},
      {"a wrong password", false, "LOGI ops wrong\r\nLOGI\r\nPAGE 1001\r\n", {550, 550, 550}},
      {"QUIT ends it", true, "QUIT\r\nPAGE 1001\r\n", {221}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new gate and session for each row, so no transaction or login carries over into the next.
    FakeGate gate;
    gate.anonymous = test.anonymous;
    SnppSession session(gate, "127.0.0.1");
    EXPECT_EQ(Codes(session.Feed(test.client)), test.codes);
  }
}

TEST(SnppSession, SendHandsOverTheWholeTransactionOnce) {
  FakeGate gate;
  SnppSession session(gate, "127.0.0.1");
  // Split over two Feed calls, so the transaction has to last between them.
  session.Feed("PAGE 1001\r\nPAGE 1002\r\nSUBJ Disk\r\nCALL 555\r\nCOVE 2\r\nHOLD 261231235959\r\n");
  session.Feed("MESS Disk full on db1\r\nSEND\r\nSEND\r\n");
  // Two SENDs but one request: the first must have emptied the transaction. This is an ASSERT
  // because the next line reads sent[0].
  ASSERT_EQ(gate.sent.size(), 1u);
  const PageRequest& page = gate.sent[0];
  EXPECT_EQ(page.pager_ids, (std::vector<std::string>{"1001", "1002"}));
  EXPECT_EQ(page.text, "Disk full on db1");
  EXPECT_EQ(page.subject, "Disk");
  EXPECT_EQ(page.caller_id, "555");
  EXPECT_EQ(page.coverage, 2);
  EXPECT_EQ(page.hold, "261231235959");
  // One entry, so the second SEND was answered without asking the gate.
  EXPECT_EQ(gate.callers, (std::vector<std::string>{"127.0.0.1"}));
}

TEST(SnppSession, SendTellsWhatTheGatewaySaid) {
  const SnppReply answers[] = {{554, "Error, not kept: disk full"}, {421, "Too Many Pages, Try Later"}};
  for (const SnppReply& answer : answers) {
    FakeGate gate;
    gate.answer = answer;
    SnppSession session(gate, "::1");
    const std::string out = session.Feed("PAGE 1001\r\nMESS a\r\nSEND\r\nPAGE 1001\r\n");
    EXPECT_NE(out.find(std::to_string(answer.code) + " " + answer.text + "\r\n"), std::string::npos) << out;
    // A 421 ends the session; after a 554 the next transaction starts anew.
    EXPECT_EQ(session.Closed(), answer.code == 421);
  }
}

TEST(SnppSession, DataTakesLinesToTheDotInAnyPieces) {
  FakeGate gate;
  SnppSession session(gate, "127.0.0.1");
  // Mixes LF and CR LF ends. A leading double dot loses one dot, SEND inside the text is no
  // command, and the text is joined by line feeds with none after its last line.
  const std::string client = "PAGE 1001\r\nDATA\r\nline one\n..dot line\r\nSEND is text here\n.\r\nSEND\r\n";
  std::string out;
  // A byte at a time, as a slow link brings it.
  for (char c : client) out += session.Feed(std::string(1, c));
  EXPECT_EQ(Codes(out), (std::vector<int>{250, 354, 250, 250}));
  ASSERT_EQ(gate.sent.size(), 1u);
  EXPECT_EQ(gate.sent[0].text, "line one\n.dot line\nSEND is text here");
}

TEST(SnppSession, LinesOverTheLimitAreRefusedAndForgotten) {
  FakeGate gate;
  SnppSession session(gate, "127.0.0.1");
  const std::string huge(kSnppLineLimit + 10, 'x');
  // No line end yet, so the session has to remember that this line is too long until the rest
  // comes. The two pieces get a single 500, and "MESS ok" is then taken because the refused one
  // left no message.
  std::string out = session.Feed("MESS " + huge);
  out += session.Feed(huge + "\r\nPAGE 1001\r\nMESS ok\r\n");
  EXPECT_EQ(Codes(out), (std::vector<int>{500, 250, 250}));
  // In DATA the whole message is refused at its end.
  out = session.Feed("RESE\r\nDATA\r\n" + huge + "\r\nmore\r\n.\r\n");
  // RESE comes first because "MESS ok" already filled the transaction, and DATA would get 503.
  EXPECT_EQ(Codes(out), (std::vector<int>{250, 354, 550}));
  EXPECT_TRUE(gate.sent.empty());
}

TEST(SnppSession, TooManyErrorsEndTheSession) {
  FakeGate gate;
  SnppSession session(gate, "127.0.0.1");
  std::string client;
  for (int i = 0; i < 12; ++i) client += "BOGUS\r\n";
  const std::vector<int> codes = Codes(session.Feed(client));
  // Twelve bad commands get ten replies: the tenth is the 421 that closes the session, and the
  // last two go unanswered.
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes.back(), 421);
  EXPECT_TRUE(session.Closed());
}

TEST(SnppSession, HelpIsMultiLine) {
  FakeGate gate;
  SnppSession session(gate, "127.0.0.1");
  const std::vector<int> codes = Codes(session.Feed("HELP\r\n"));
  ASSERT_GT(codes.size(), 2u);
  EXPECT_EQ(codes.front(), 214);
  EXPECT_EQ(codes.back(), 250);
}

}  // namespace
}  // namespace velqo::gateway
