#include "snpp/snpp_conversation.h"

#include "common/conversation.h"
#include "common/lists.h"
#include "common/send_log.h"

namespace velqo {
namespace {

// The QUIT line stands at the tree's end without a branch of its own.
constexpr const char kQuitPrefix[] = " ";

bool Step(const std::string& line, int timeout) { return ConversationStep(line, line, kLogInner, timeout); }

bool Steps(const SnppValues& values) {
  // A CR or LF in a value would end the protocol line early and start a
  // command of its own: each becomes a blank before anything is built.
  const std::string ids = OneLine(values.pager_ids);
  const std::string password = OneLine(values.password);
  const int timeout = values.timeout;

  const Delimiters commas = CommaSet();
  const int count = ListCount(ids, commas);
  for (int n = 1; n <= count; ++n) {
    const std::string shown = "PAGE " + ListItem(n, ids, commas);
    const std::string line = password.empty() ? shown : shown + " " + password;
    if (!ConversationStep(line, shown, kLogInner, timeout)) return false;
  }
  if (!values.hold_until.empty() && !Step("HOLD " + OneLine(values.hold_until), timeout)) return false;
  if (values.coverage != -1 && !Step("COVER " + std::to_string(values.coverage), timeout)) return false;
  if (!values.subject.empty() && !Step("SUBJ " + OneLine(values.subject), timeout)) return false;
  if (!values.caller_id.empty() && !Step("CALLERID " + OneLine(values.caller_id), timeout)) return false;
  const std::string mess =
      "MESS " + OneLine(values.preamble) + " " + OneLine(values.text) + " " + OneLine(values.sign);
  if (!Step(mess, timeout)) return false;
  if (!Step("SEND", timeout)) return false;
  return ConversationStep("QUIT", "QUIT", kQuitPrefix, timeout);
}

}  // namespace

void SnppConversation(const SnppValues& values) {
  ConversationScope scope;
  if (!OpenConversation(values.host, values.port, values.timeout, "Connecting to SMPP server",
                        std::string(kLogOpening) + "Connecting to SNPP Server. Server response: ")) {
    return;
  }
  Steps(values);  // the scope disconnects and releases the client on every way out
}

}  // namespace velqo
