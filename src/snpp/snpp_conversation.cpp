#include "snpp/snpp_conversation.h"

#include <vector>

#include "conversation/conversation.h"
#include "log/send_log.h"
#include "line_protocol/reply_reader.h"
#include "snpp/snpp_page.h"
#include "text/lists.h"

namespace velqo {
namespace {

// The QUIT line stands at the tree's end without a branch of its own.
constexpr const char kQuitPrefix[] = " ";

// Asks a server that queues pages (and answers SEND only once a page has
// gone out, which may take minutes) to queue the page and answer at once.
constexpr const char kQueueLine[] = "SITE JQUEUE yes";

bool Step(ConversationTrace* trace, const char* command, const std::string& line) {
  return trace->Add(command, ConversationStep(line, line, kLogInner));
}

// A SEND the server took: 2xx, or a two-way code of 8xx or 9xx.
bool Accepted(const StepResult& step) {
  const int kind = ReplyReader::FinalCode(step.reply) / 100;
  return kind == 2 || kind == 8 || kind == 9;
}

// The server knows no such command: the pages go on without it.
bool Refused(const StepResult& step) {
  return ReplyReader::FinalCode(step.reply) / 100 == 5;
}

// A server that wants a login gets it first of all. The status box and the
// log show the name alone; the password is on the wire only.
bool LogIn(const SnppValues& values, ConversationTrace* trace) {
  if (values.login.empty()) return true;
  const std::string shown = "LOGI " + OneLine(values.login);
  const std::string password = OneLine(values.login_password);
  const std::string line = password.empty() ? shown : shown + " " + password;
  return trace->Add("LOGI", ConversationStep(line, shown, kLogInner));
}

// One message to the ids that share it: its PAGEs, then HOLD, COVER, SUBJ
// and CALLERID when given, MESS and SEND. Before each PAGE the outbox is told
// that its page begins (a page sent again logs so); before SEND, which may
// make every page of it reach its pager, the outbox notes so, and SEND does
// not go when it could not. Its pages are `first` on from the next result to
// come. False when the conversation stopped.
bool Transaction(const SnppValues& values, const std::vector<std::string>& ids, std::size_t first,
                 ConversationTrace* trace, SendResults& results, bool* unmarked) {
  const std::string password = OneLine(values.password);
  bool queue = values.queue;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (first + k > 0) results.Starting(first + k);  // the first page begins with the conversation
    // Each page is queued by a request of its own, after the login.
    if (queue) {
      if (!Step(trace, "SITE", kQueueLine)) return false;
      queue = !Refused(trace->steps().back().result);
    }
    const std::string shown = "PAGE " + ids[k];
    const std::string line = password.empty() ? shown : shown + " " + password;
    if (!trace->Add("PAGE", ConversationStep(line, shown, kLogInner))) return false;
  }
  if (!values.hold_until.empty() && !Step(trace, "HOLD", "HOLD " + OneLine(values.hold_until))) return false;
  if (values.coverage != -1 && !Step(trace, "COVER", "COVER " + std::to_string(values.coverage))) return false;
  if (!values.subject.empty() && !Step(trace, "SUBJ", "SUBJ " + OneLine(values.subject))) return false;
  if (!values.caller_id.empty() && !Step(trace, "CALLERID", "CALLERID " + OneLine(values.caller_id))) {
    return false;
  }
  const std::string mess =
      "MESS " + OneLine(values.preamble) + " " + OneLine(values.text) + " " + OneLine(values.sign);
  if (!Step(trace, "MESS", mess)) return false;
  *unmarked = !results.Reaching(first, ids.size(), "SEND");
  if (*unmarked) return false;
  return Step(trace, "SEND", "SEND");
}

// A page is its own PAGE, then MESS and SEND, which serve every id; a login
// refused before them refuses every page of the conversation.
DeliveryRule PageRule(int nth, bool logs_in) {
  DeliveryRule rule;
  rule.checks = {{"greeting", 1, Expect::kNotRefused}};
  if (logs_in) rule.checks.push_back({"LOGI"});
  rule.checks.insert(rule.checks.end(), {{"PAGE", nth}, {"MESS"}, {"SEND"}});
  rule.two_way_codes = true;
  return rule;
}

}  // namespace

std::vector<std::string> SnppPagerIds(const SnppValues& values) {
  // A CR or LF in a value would end the protocol line early and start a
  // command of its own: each becomes a blank before anything is built.
  const std::string ids_text = OneLine(values.pager_ids);
  const Delimiters commas = CommaSet();
  std::vector<std::string> ids;
  for (int n = 1; n <= ListCount(ids_text, commas); ++n) ids.push_back(ListItem(n, ids_text, commas));
  return ids;
}

namespace {

// The pages of one transaction: the ids that share one message, with the
// page each is of its send and the values that send it again.
struct Shared {
  SnppValues values;  // the message and its options; pager_ids unused
  std::vector<std::string> ids;
  std::vector<std::string> parts;
  std::vector<PageValues> resend;
};

// Everything of a page's values but its id: pages with the same, one after
// another, go in one transaction.
bool SameMessage(const SnppValues& a, const SnppValues& b) {
  return a.hold_until == b.hold_until && a.coverage == b.coverage && a.subject == b.subject && a.text == b.text &&
         a.password == b.password && a.caller_id == b.caller_id && a.preamble == b.preamble && a.sign == b.sign &&
         a.queue == b.queue;
}

// One conversation: the greeting, LOGI when a login is given, the
// transactions one after another (RESE between two when the first's SEND was
// not accepted, so that nothing of it stays with the server), QUIT. Replies
// are shown and logged and the conversation goes on whatever they say; a
// failure or Esc ends it after its own report. Then the result of each page
// of the transactions it began; the pages of those it never began get none.
void Converse(const SnppValues& connection, const std::vector<Shared>& transactions, SendResults& results) {
  const bool logs_in = !connection.login.empty();
  ConversationTrace opening_trace;
  std::vector<ConversationTrace> traces;
  std::vector<bool> unmarked;
  results.Starting(0);
  {
    ConversationScope scope;  // disconnects and releases the client on every way out
    Opening opening;
    opening.host = connection.host;
    opening.port = connection.port;
    opening.timing = SendTiming(connection.timeout, connection.wait_seconds);
    opening.greeting_shown = "Connecting to SMPP server";
    opening.greeting_log = std::string(kLogOpening) + "Connecting to SNPP Server. Server response: ";
    bool going = opening_trace.Add("greeting", OpenConversation(opening)) && LogIn(connection, &opening_trace);
    std::size_t before = 0;  // the pages of the transactions before this one
    for (std::size_t t = 0; t < transactions.size() && (going || t == 0); ++t) {
      traces.push_back(opening_trace);
      bool mark = false;
      if (going && t > 0 && !Accepted(traces[t - 1].steps().back().result)) {
        going = Step(&traces.back(), "RESE", "RESE");
      }
      // The results come once the conversation is over: a page is counted
      // from the next result to come.
      if (going) going = Transaction(transactions[t].values, transactions[t].ids, before, &traces.back(), results, &mark);
      unmarked.push_back(mark);
      before += transactions[t].ids.size();
    }
    if (going) opening_trace.Add("QUIT", ConversationStep("QUIT", "QUIT", kQuitPrefix));
  }
  for (std::size_t t = 0; t < traces.size(); ++t) {
    const Shared& shared = transactions[t];
    const TraceReading reading(traces[t]);  // read once for all its pages
    for (std::size_t k = 0; k < shared.ids.size(); ++k) {
      PageVerdict verdict = Decide(reading, PageRule(static_cast<int>(k) + 1, logs_in));
      if (unmarked[t] && verdict.outcome == Outcome::kNotSent) {
        verdict = {Outcome::kNotSent, Cause::kOutboxUnwritable, "", ""};
      }
      results.Add(shared.ids[k], shared.parts[k], verdict, shared.resend[k]);
    }
  }
}

}  // namespace

void SnppConversation(const SnppValues& values, const std::string& part, SendResults& results) {
  Shared shared;
  shared.values = values;
  shared.ids = SnppPagerIds(values);
  for (const std::string& id : shared.ids) {
    SnppValues page = values;
    page.pager_ids = id;
    shared.parts.push_back(part);
    shared.resend.push_back(SnppPageValues(page));
  }
  Converse(values, {shared}, results);
}

void SnppBatch(const std::vector<SnppPage>& pages, SendResults& results) {
  if (pages.empty()) return;
  // A kept page is one id; the pages of one message that come one after
  // another (the pages of one send) share a transaction.
  std::vector<Shared> transactions;
  for (const SnppPage& page : pages) {
    if (transactions.empty() || !SameMessage(transactions.back().values, page.values)) {
      transactions.push_back({page.values, {}, {}, {}});
    }
    Shared& same = transactions.back();
    same.ids.push_back(OneLine(page.values.pager_ids));
    same.parts.push_back(page.part);
    same.resend.push_back(page.resend);
  }
  Converse(pages.front().values, transactions, results);
}

}  // namespace velqo
