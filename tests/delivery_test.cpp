// What became of a page, worked out from the replies a conversation read: the
// reply codes (split reads, several lines, no code) and the rules that turn
// them into outcomes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "results/delivery.h"
#include "results/reply_code.h"

namespace velqo::testing {
namespace {

// ParseReplies is given a conversation's reads in order and returns one reply for each, so replies
// keep the position of their reads. A line cut inside its code is joined with the start of the
// next read: "2" then "50 OK\r\n250 Next\r\n" gives 250 "250 OK" for the first read and 250 "250
// Next" for the second.
TEST(ReplyCodeTest, TheLastLineDecidesAndAReplySplitAcrossReadsIsPutTogether) {
  struct Expected {
    // Empty when the deciding line doesn't start with exactly three digits forming a number of at
    // least 100: "25", "2500 x" and "099 x" all give no code. A code may end the line or be
    // followed by a hyphen or a space.
    std::optional<int> code;
    // The deciding line without its line end, kept even when it holds no code. A blank line at the
    // end is passed over, so "250 OK\r\n\r\n" still gives "250 OK".
    std::string line;
  };
  const struct {
    const char* name;
    // Each string is what one read brought, which need not be a whole line. An empty string is a
    // read that brought nothing; it isn't completed from the next read and keeps its own empty
    // reply.
    std::vector<std::string> reads;
    // One entry for each read, also where an earlier read has used up the text. With "2", "5", "0
    // OK\r\n" the first read gets the whole "250 OK" and the other two are left with no code and
    // an empty line. "Hel" can't grow into a code, so it takes nothing from the read after it.
    std::vector<Expected> replies;
  } cases[] = {
      {"one line", {"250 OK\r\n"}, {{250, "250 OK"}}},
      {"a bare LF and no text", {"220\n"}, {{220, "220"}}},
      {"no line end yet", {"250 Message"}, {{250, "250 Message"}}},
      {"no code", {"OK\r\n"}, {{std::nullopt, "OK"}}},
      {"fewer than three digits", {"25\r\n"}, {{std::nullopt, "25"}}},
      {"four digits", {"2500 x\r\n"}, {{std::nullopt, "2500 x"}}},
      {"below 100", {"099 x\r\n"}, {{std::nullopt, "099 x"}}},
      {"several lines: the last decides", {"250-first\r\n250-second\r\n550 last\r\n"}, {{550, "550 last"}}},
      {"an empty line at the end", {"250 OK\r\n\r\n"}, {{250, "250 OK"}}},
      {"only a line end", {"\r\n"}, {{std::nullopt, ""}}},
      {"split inside the code", {"2", "50 OK\r\n250 Next\r\n"}, {{250, "250 OK"}, {250, "250 Next"}}},
      {"split with nothing of its own after", {"25", "0 OK\r\n"}, {{250, "250 OK"}, {std::nullopt, ""}}},
      {"split over three reads", {"2", "5", "0 OK\r\n"}, {{250, "250 OK"}, {std::nullopt, ""}, {std::nullopt, ""}}},
      {"text that never becomes a code keeps its own", {"Hel", "250 OK\r\n"}, {{std::nullopt, "Hel"}, {250, "250 OK"}}},
      {"a read that brought nothing", {"", "250 OK\r\n"}, {{std::nullopt, ""}, {250, "250 OK"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ParsedReply> replies = ParseReplies(c.reads);
    // Must stop the test on a mismatch, since the loop below indexes the expected replies by the
    // position of the actual ones and would otherwise run past their end.
    ASSERT_EQ(replies.size(), c.replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].code, c.replies[i].code) << i;
      EXPECT_EQ(replies[i].line, c.replies[i].line) << i;
    }
  }
}

// One exchange of a scripted conversation: what was sent, how the step ended and the raw text read
// for it. The reply keeps its line ends because splitting and parsing are part of what is tested.
struct Step {
  const char* command;
  StepEnd end;
  const char* reply;
  // Defaults to no loss, so a row names it only where the server closed or reset the connection.
  // It then replaces the general cause: a step ending in kNoReply reports kNoReply without a loss,
  // but kClosedByServer or kResetByServer with one.
  ConnectionLoss loss = ConnectionLoss::kNone;
};

// Adds the steps in the order of the row. The order matters to the verdict, because the first
// refusal wins, a split reply is completed from the following step, and unasked bytes cast doubt
// on the step before.
ConversationTrace Trace(const std::vector<Step>& steps) {
  ConversationTrace trace;
  for (const Step& step : steps) trace.Add(step.command, {step.end, step.reply, step.loss});
  return trace;
}

// Short for the ordinary ending, so that the endings written out in full stand out in the table
// below.
constexpr StepEnd kOn = StepEnd::kWentOn;

// The steps whose replies decide an SNPP page, with SEND last as the one that commits it. Commands
// not listed, such as QUIT or HOLD, can't refuse the page by their reply code. Under this rule 860
// counts as success and 750 as a permanent refusal.
DeliveryRule SnppRule() {
  return {{{"greeting", 1, Expect::kNotRefused}, {"PAGE", 1}, {"MESS"}, {"SEND"}}, true};
}

// The mail counterpart, committed by the end of data. DATA must be answered with a go-ahead such
// as 354; a plain 250 there is unclear, even if the end of data is then answered with 250. Under
// this rule 750 is unclear too, not a refusal.
DeliveryRule MailRule() {
  return {{{"greeting", 1, Expect::kNotRefused},
           {"HELO"},
           {"MAIL"},
           {"RCPT"},
           {"DATA", 1, Expect::kGoAhead},
           {"end of data"}},
          false};
}

// Runs whole conversations through Decide. The point that separates kNotSent from kUnknown is the
// committing step, SEND or the end of data: if the conversation breaks before it went out, the
// page was not sent; if it went out and no usable answer came, nobody can tell.
TEST(DeliveryTest, RepliesAndEndingsMakeTheOutcome) {
  const struct {
    const char* name;
    DeliveryRule rule;
    // May stop early, as a real conversation does. Replies are judged together, not step by step:
    // PAGE reading "2" and MESS reading "50 OK\r\n250 OK\r\n" count as a 250 for each, so that
    // page is accepted.
    std::vector<Step> steps;
    // A refusal outweighs what follows it. RCPT answered 451, then DATA 503 and the end of data
    // 500, stays a temporary refusal from RCPT; PAGE answered 550 stays permanent though MESS got
    // no reply. Esc after a 250 to SEND leaves the page accepted, while Esc after PAGE means it
    // was not sent.
    Outcome outcome;
    // kServerWords goes with refusals, and also with a 421 that closes the conversation at a step
    // outside the rule: HOLD answered so gives kNotSent, whereas the same reply to SEND is a
    // temporary refusal.
    Cause cause;
    // The command is the step to blame, which isn't always the last one. Bytes arriving unasked
    // before SEND put the reply to MESS in doubt, so MESS is named; before QUIT they make even a
    // 250 to SEND unknown. The words are the reply line of a refusal or an unclear reply, and stay
    // empty for the other causes and for an accepted page.
    std::string command, words;
  } cases[] = {
      {"all positive",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "250 OK\r\n"}, {"QUIT", kOn, "221 bye\r\n"}},
       Outcome::kAccepted, Cause::kNone, "", ""},
      {"a refused PAGE",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "550 Unknown pager\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "250 OK\r\n"}},
       Outcome::kRefusedPermanent, Cause::kServerWords, "PAGE", "550 Unknown pager"},
      {"a temporary refusal of SEND",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "421 busy\r\n"}},
       Outcome::kRefusedTemporary, Cause::kServerWords, "SEND", "421 busy"},
      {"two-way success codes",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "860 Delivered, awaiting reply\r\n"}},
       Outcome::kAccepted, Cause::kNone, "", ""},
      {"a two-way failure",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "750 Failed\r\n"}},
       Outcome::kRefusedPermanent, Cause::kServerWords, "SEND", "750 Failed"},
      {"a reply without a code",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "OK\r\n"},
        {"SEND", kOn, "250 OK\r\n"}},
       Outcome::kUnknown, Cause::kUnclearReply, "MESS", "OK"},
      {"a refusing greeting, then the server hangs up",
       SnppRule(),
       {{"greeting", kOn, "421 too many connections\r\n"}, {"PAGE", StepEnd::kNoReply, ""}},
       Outcome::kRefusedTemporary, Cause::kServerWords, "greeting", "421 too many connections"},
      {"a refusal decides though the conversation broke off after it",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "550 no\r\n"}, {"MESS", StepEnd::kNoReply, ""}},
       Outcome::kRefusedPermanent, Cause::kServerWords, "PAGE", "550 no"},
      {"no reply before SEND went out",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", StepEnd::kNoReply, ""}},
       Outcome::kNotSent, Cause::kNoReply, "PAGE", ""},
      {"no reply to SEND",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kNoReply, ""}},
       Outcome::kUnknown, Cause::kNoReply, "SEND", ""},
      {"the server closed the connection before SEND went out",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", StepEnd::kNoReply, "", ConnectionLoss::kClosedByServer}},
       Outcome::kNotSent, Cause::kClosedByServer, "PAGE", ""},
      {"the server reset the connection while MESS was written",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"},
        {"MESS", StepEnd::kNotWritten, "", ConnectionLoss::kResetByServer}},
       Outcome::kNotSent, Cause::kResetByServer, "MESS", ""},
      {"the server reset the connection after SEND",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kNoReply, "", ConnectionLoss::kResetByServer}},
       Outcome::kUnknown, Cause::kResetByServer, "SEND", ""},
      {"SEND could not be written",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kNotWritten, ""}},
       Outcome::kNotSent, Cause::kNotWritten, "SEND", ""},
      {"Esc after the reply to SEND",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kAborted, "250 OK\r\n"}},
       Outcome::kAccepted, Cause::kNone, "", ""},
      {"Esc after PAGE",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", StepEnd::kAborted, "250 OK\r\n"}},
       Outcome::kNotSent, Cause::kAborted, "PAGE", ""},
      {"no connection", SnppRule(), {{"greeting", StepEnd::kConnectFailed, ""}}, Outcome::kNotSent,
       Cause::kConnectFailed, "greeting", ""},
      {"a reply split across reads",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "2"}, {"MESS", kOn, "50 OK\r\n250 OK\r\n"},
        {"SEND", kOn, "250 OK\r\n"}},
       Outcome::kAccepted, Cause::kNone, "", ""},
      {"a mail taken",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "250 OK\r\n"}, {"DATA", kOn, "354 go\r\n"}, {"end of data", kOn, "250 queued\r\n"}},
       Outcome::kAccepted, Cause::kNone, "", ""},
      {"DATA answered without a go-ahead",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "250 OK\r\n"}, {"DATA", kOn, "250 OK\r\n"}, {"end of data", kOn, "250 queued\r\n"}},
       Outcome::kUnknown, Cause::kUnclearReply, "DATA", "250 OK"},
      {"a recipient refused for now",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "451 try later\r\n"}, {"DATA", kOn, "503 no recipients\r\n"},
        {"end of data", kOn, "500 what\r\n"}},
       Outcome::kRefusedTemporary, Cause::kServerWords, "RCPT", "451 try later"},
      {"7xx means nothing to a mail server",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "250 OK\r\n"}, {"DATA", kOn, "354 go\r\n"}, {"end of data", kOn, "750 odd\r\n"}},
       Outcome::kUnknown, Cause::kUnclearReply, "end of data", "750 odd"},
      {"the data went out, no reply came",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "250 OK\r\n"}, {"DATA", kOn, "354 go\r\n"}, {"end of data", StepEnd::kNoReply, ""}},
       Outcome::kUnknown, Cause::kNoReply, "end of data", ""},
      {"the data's answer past its limits",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "250 OK\r\n"}, {"DATA", kOn, "354 go\r\n"}, {"end of data", StepEnd::kTooLong, ""}},
       Outcome::kUnknown, Cause::kReplyTooLong, "end of data", ""},
      {"the mail stopped by choice after a RCPT reply with no code",
       MailRule(),
       {{"greeting", kOn, "220 mail\r\n"}, {"HELO", kOn, "250 hi\r\n"}, {"MAIL", kOn, "250 OK\r\n"},
        {"RCPT", kOn, "hmm\r\n"}},
       Outcome::kNotSent, Cause::kUnclearReply, "RCPT", "hmm"},
      {"bytes unasked before SEND: the reply to MESS is in doubt",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kUnasked, "250 again\r\n"}},
       Outcome::kNotSent, Cause::kUnasked, "MESS", ""},
      {"bytes unasked before QUIT: the reply to SEND is in doubt",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", kOn, "250 OK\r\n"}, {"QUIT", StepEnd::kUnasked, "554 failed\r\n"}},
       Outcome::kUnknown, Cause::kUnasked, "SEND", ""},
      {"a refusal followed by unasked bytes still refuses",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "550 no\r\n"}, {"MESS", StepEnd::kUnasked, "550 no\r\n"}},
       Outcome::kRefusedPermanent, Cause::kServerWords, "PAGE", "550 no"},
      {"421 to a step that decides nothing",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"HOLD", StepEnd::kClosing,
                                                                          "421 closing\r\n"}},
       Outcome::kNotSent, Cause::kServerWords, "HOLD", "421 closing"},
      {"421 to SEND",
       SnppRule(),
       {{"greeting", kOn, "220 ready\r\n"}, {"PAGE", kOn, "250 OK\r\n"}, {"MESS", kOn, "250 OK\r\n"},
        {"SEND", StepEnd::kClosing, "421 closing\r\n"}},
       Outcome::kRefusedTemporary, Cause::kServerWords, "SEND", "421 closing"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message; the four checks below look the same for every row.
    SCOPED_TRACE(c.name);
    const PageVerdict verdict = Decide(Trace(c.steps), c.rule);
    EXPECT_EQ(verdict.outcome, c.outcome);
    EXPECT_EQ(verdict.cause, c.cause);
    EXPECT_EQ(verdict.command, c.command);
    EXPECT_EQ(verdict.words, c.words);
  }
}

// A dialled page has no reply code to go by, so success is kSent rather than kAccepted. When
// keying in did not finish, the page is kNotSent and the cause is passed through unchanged.
TEST(DeliveryTest, AModemPageCountsAsSentOnceKeyedIn) {
  EXPECT_EQ(DialVerdict({true, Cause::kNone}).outcome, Outcome::kSent);
  const PageVerdict stopped = DialVerdict({false, Cause::kAborted});
  EXPECT_EQ(stopped.outcome, Outcome::kNotSent);
  EXPECT_EQ(stopped.cause, Cause::kAborted);
}

TEST(DeliveryTest, TheLogLineOfAResultNamesThePageAndWhy) {
  const struct {
    // Filled by position: the protocol, the recipient, a label for a part or repeat, the verdict,
    // and a last field left empty here. An empty label adds no extra space to the line, and a
    // verdict left as {} reads as accepted.
    PageResult page;
    // The wording depends on the step as well as the cause. A missing greeting reads "no greeting"
    // rather than "no reply to" it, and a result with nothing to explain has no brackets at all.
    std::string text;
  } cases[] = {
      {{"snpp", "1001", "", {}, {}}, "Result for 1001: accepted"},
      {{"dtmf", "7", "", {Outcome::kSent, Cause::kNone, "", ""}, {}}, "Result for 7: sent"},
      {{"snpp", "1002", "2/3", {Outcome::kRefusedPermanent, Cause::kServerWords, "PAGE", "550 Unknown"}, {}},
       "Result for 1002 2/3: refused for good (PAGE: 550 Unknown)"},
      {{"smtp", "5", "repeat 1/2", {Outcome::kRefusedTemporary, Cause::kServerWords, "RCPT", "451 later"}, {}},
       "Result for 5 repeat 1/2: refused for now (RCPT: 451 later)"},
      {{"snpp", "9", "", {Outcome::kUnknown, Cause::kNoReply, "SEND", ""}, {}},
       "Result for 9: unknown (no reply to SEND)"},
      {{"snpp", "9", "", {Outcome::kUnknown, Cause::kUnclearReply, "greeting", "hello"}, {}},
       "Result for 9: unknown (unclear reply to the greeting: hello)"},
      {{"snpp", "9", "", {Outcome::kNotSent, Cause::kNoReply, "greeting", ""}, {}},
       "Result for 9: not sent (no greeting)"},
      {{"dtmf", "9", "", {Outcome::kNotSent, Cause::kAborted, "", ""}, {}}, "Result for 9: not sent (stopped by Esc)"},
      {{"snpp", "9", "", {Outcome::kNotSent, Cause::kClosedByServer, "greeting", ""}, {}},
       "Result for 9: not sent (connection closed by the server at the greeting)"},
      {{"smtp", "9", "", {Outcome::kUnknown, Cause::kResetByServer, "end of data", ""}, {}},
       "Result for 9: unknown (connection reset by the server at end of data)"},
      {{"tap", "9", "", {Outcome::kRefusedPermanent, Cause::kLogonRefused, "logon", "NAK"}, {}},
       "Result for 9: refused for good (logon refused: NAK)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultLogText(c.page), c.text);
  }
  // PageName puts the protocol in capitals, which the log line leaves out, before the recipient
  // and the label. The index picks the "2/3" row, so a row added above it would break this check.
  EXPECT_EQ(PageName(cases[2].page), "SNPP 1002 2/3");
}

// The log writes a server's words in its own way (UTF-8 stays UTF-8 in the
// Linux log), so the result's line hands them over apart from the text
// around them; a carrier's words, read from its document, are text of the
// plugin's own.
TEST(DeliveryTest, AResultLineHandsTheServersWordsOverApart) {
  // Bytes outside ASCII show whether the words come through unchanged.
  const std::string gruss = "450 Gr\xc3\xbc\xc3\x9f";  // UTF-8 from the server
  PageResult page{"snpp", "1001", "2/3", {Outcome::kRefusedTemporary, Cause::kServerWords, "PAGE", gruss}, {}};
  ResultLogPieces pieces = ResultLogLine(page);
  EXPECT_EQ(pieces.before, "Result for 1001 2/3: refused for now (PAGE: ");
  // The words are optional; this comparison also fails if they are absent.
  EXPECT_EQ(pieces.words, gruss);
  EXPECT_EQ(pieces.after, ")");
  // Joining the three pieces has to give the same line as ResultLogText, so the two can't drift
  // apart.
  EXPECT_EQ(ResultLogText(page), pieces.before + gruss + ")");

  // Only the verdict is replaced; recipient and label stay, so the same "1001 2/3" is expected
  // below.
  page.verdict = {Outcome::kUnknown, Cause::kUnclearReply, "SEND", "hm"};
  pieces = ResultLogLine(page);
  // The bars show where the pieces are cut, and "?" would stand in for missing words, so a wrong
  // split shows up in one comparison.
  EXPECT_EQ(pieces.before + "|" + pieces.words.value_or("?") + "|" + pieces.after,
            "Result for 1001 2/3: unknown (unclear reply to SEND: |hm|)");

  // Two verdicts with nothing to hand over apart. The first sets the verdict's fifth field, which
  // marks the words as a carrier's, so they stay within the text; the second has no words at all.
  for (const PageVerdict& verdict : {PageVerdict{Outcome::kRefusedPermanent, Cause::kServerWords, "SubmitRequest",
                                                 "403 \x8f\xe0", true},
                                     PageVerdict{Outcome::kNotSent, Cause::kNoReply, "SEND", ""}}) {
    page.verdict = verdict;
    pieces = ResultLogLine(page);
    EXPECT_FALSE(pieces.words);
    // The whole line, closing bracket included, is then in the first piece, and the last piece is
    // empty.
    EXPECT_EQ(pieces.before, ResultLogText(page));
    EXPECT_EQ(pieces.after, "");
  }
}

}  // namespace
}  // namespace velqo::testing
