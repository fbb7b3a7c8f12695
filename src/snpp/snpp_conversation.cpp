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

void Steps(const SnppValues& values, const std::vector<std::string>& ids, ConversationTrace* trace) {
  if (!LogIn(values, trace)) return;
  const std::string password = OneLine(values.password);
  bool queue = values.queue;
  for (const std::string& id : ids) {
    // Each page is queued by a request of its own, after the login.
    if (queue) {
      if (!Step(trace, "SITE", kQueueLine)) return;
      queue = !Refused(trace->steps().back().result);
    }
    const std::string shown = "PAGE " + id;
    const std::string line = password.empty() ? shown : shown + " " + password;
    if (!trace->Add("PAGE", ConversationStep(line, shown, kLogInner))) return;
  }
  if (!values.hold_until.empty() && !Step(trace, "HOLD", "HOLD " + OneLine(values.hold_until))) return;
  if (values.coverage != -1 && !Step(trace, "COVER", "COVER " + std::to_string(values.coverage))) return;
  if (!values.subject.empty() && !Step(trace, "SUBJ", "SUBJ " + OneLine(values.subject))) return;
  if (!values.caller_id.empty() && !Step(trace, "CALLERID", "CALLERID " + OneLine(values.caller_id))) {
    return;
  }
  const std::string mess =
      "MESS " + OneLine(values.preamble) + " " + OneLine(values.text) + " " + OneLine(values.sign);
  if (!Step(trace, "MESS", mess)) return;
  if (!Step(trace, "SEND", "SEND")) return;
  trace->Add("QUIT", ConversationStep("QUIT", "QUIT", kQuitPrefix));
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

void SnppConversation(const SnppValues& values, const std::string& part, SendResults& results) {
  // A CR or LF in a value would end the protocol line early and start a
  // command of its own: each becomes a blank before anything is built.
  const std::string ids_text = OneLine(values.pager_ids);
  const Delimiters commas = CommaSet();
  std::vector<std::string> ids;
  for (int n = 1; n <= ListCount(ids_text, commas); ++n) ids.push_back(ListItem(n, ids_text, commas));

  ConversationTrace trace;
  {
    ConversationScope scope;  // disconnects and releases the client on every way out
    Opening opening;
    opening.host = values.host;
    opening.port = values.port;
    opening.timing = SendTiming(values.timeout, values.wait_seconds);
    opening.greeting_shown = "Connecting to SMPP server";
    opening.greeting_log = std::string(kLogOpening) + "Connecting to SNPP Server. Server response: ";
    if (trace.Add("greeting", OpenConversation(opening))) {
      Steps(values, ids, &trace);
    }
  }
  const bool logs_in = !values.login.empty();
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SnppValues page = values;
    page.pager_ids = ids[k];
    results.Add(ids[k], part, Decide(trace, PageRule(static_cast<int>(k) + 1, logs_in)), SnppPageValues(page));
  }
}

}  // namespace velqo
