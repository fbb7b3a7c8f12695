#include "common/conversation.h"

#include <algorithm>
#include <memory>

#include "common/send_log.h"
#include "common/settings.h"
#include "common/status.h"
#include "platform/platform.h"
#include "plugin/host_records.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

// The line client of the conversation that is running; none between conversations.
std::unique_ptr<platform::LineClient> Client;

int NotNegative(int timeout) { return std::max(timeout, 0); }

void Pause(int timeout) { platform::Current().timer->Sleep(static_cast<uint32_t>(NotNegative(timeout))); }

// The no-reply exit, also taken when the connection broke while sending or reading.
bool StopWithoutReply() {
  EndConversation();
  ReportError(MErrNoReply);
  return false;
}

bool StopAborted() {
  EndConversation();
  ReportError(MErrAborted);
  return false;
}

// One read of what the server sent. False when nothing came: a closed or
// failed connection never passes for an empty reply.
bool ReadReply(int limit_ms, std::string* reply) {
  reply->clear();
  return Client->ReadReceived(reply, NotNegative(limit_ms)) && !reply->empty();
}

void ShowReply(const std::string& shown, const std::string& reply) {
  ShowStatus({GetMsg(MStatusTitle), shown.c_str(), GetMsg(MServerReplyLine), reply.c_str(), kDividerLine,
              GetMsg(MStatusBottom)});
}

// The reply as logged: its very last character dropped, whatever it is.
std::string LessLastCharacter(const std::string& reply) { return reply.substr(0, reply.size() - 1); }

// What follows every reply: the log line, the Esc check and the pause.
bool AfterReply(const std::string& log_line, int timeout) {
  SendLog(log_line);
  if (PollEscape(kEscKey)) return StopAborted();
  Pause(timeout);
  return true;
}

// The wait for a step's reply and its read.
bool TakeStepReply(int timeout, std::string* reply) {
  if (!Client->WaitForData(NotNegative(timeout))) return StopWithoutReply();
  if (!ReadReply(timeout, reply)) return StopWithoutReply();
  return true;
}

std::string StepLogLine(const std::string& prefix, const std::string& shown, const std::string& reply) {
  return prefix + shown + ". Server response: " + LessLastCharacter(reply);
}

}  // namespace

int GreetingWait(int timeout) { return std::max(NotNegative(timeout), kGreetingWaitMs); }

bool OpenConversation(const std::string& host, int port, int timeout, const std::string& greeting_shown,
                      const std::string& greeting_log) {
  EndConversation();  // a client left over by a conversation cut short goes first
  LoadSettings();
  ShowStatus({GetMsg(MStatusTitle)});
  Client = platform::Current().network->CreateLineClient();
  Client->SetHost(host);
  Client->SetPort(port);
  try {
    Client->Connect();
  } catch (...) {
    Client.reset();  // nothing is connected: released without a disconnect
    ReportError(MErrConnect);
    return false;
  }
  Pause(timeout);
  if (!Client->Connected()) return StopWithoutReply();
  // The greeting may come after the pause; the read waits for it, within a bound.
  std::string greeting;
  if (!ReadReply(GreetingWait(timeout), &greeting)) return StopWithoutReply();
  ShowReply(greeting_shown, greeting);
  return AfterReply(greeting_log + LessLastCharacter(greeting), timeout);
}

bool ConversationStep(const std::string& command, const std::string& shown, const std::string& prefix,
                      int timeout) {
  if (!Client) return false;
  if (!Client->SendLine(command)) return StopWithoutReply();
  std::string reply;
  if (!TakeStepReply(timeout, &reply)) return false;
  ShowReply(shown, reply);
  return AfterReply(StepLogLine(prefix, shown, reply), timeout);
}

bool ConversationStep(const std::string& command, int timeout) {
  return ConversationStep(command, command, kLogInner, timeout);
}

bool ConversationBurst(const std::vector<std::string>& lines, const std::string& log_text, int timeout) {
  if (!Client) return false;
  for (const std::string& line : lines) {
    if (!Client->SendLine(line)) return StopWithoutReply();
  }
  std::string reply;
  if (!TakeStepReply(timeout, &reply)) return false;
  // The status box of the step before stays on the screen.
  return AfterReply(StepLogLine(kLogInner, log_text, reply), timeout);
}

std::string ConversationLocalAddress() { return Client ? Client->LocalAddress() : ""; }

void EndConversation() {
  if (!Client) return;
  Client->Disconnect();
  Client.reset();
}

std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace velqo
