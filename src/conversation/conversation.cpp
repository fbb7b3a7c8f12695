#include "conversation/conversation.h"

#include <algorithm>
#include <memory>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "status/error_detail.h"
#include "status/status.h"

namespace velqo {
namespace {

// The line client of the conversation that is running; none between conversations.
std::unique_ptr<platform::LineClient> Client;
// Its server, as its error boxes name it.
std::string Server;

int NotNegative(int timeout) { return std::max(timeout, 0); }


ConnectionLoss LossOf(platform::ConnectionEnd end) {
  switch (end) {
    case platform::ConnectionEnd::kClosedByPeer: return ConnectionLoss::kClosedByServer;
    case platform::ConnectionEnd::kResetByPeer: return ConnectionLoss::kResetByServer;
    case platform::ConnectionEnd::kOpen:
    case platform::ConnectionEnd::kFailed: break;
  }
  return ConnectionLoss::kNone;
}

// The no-reply exit, also taken when the connection broke while sending or
// reading; `end` tells which of the two it was. A server that closed or
// reset the connection is told apart from a silence.
StepResult StopWithoutReply(StepEnd end = StepEnd::kNoReply) {
  const ConnectionLoss loss = LossOf(Client->End());
  EndConversation();
  ReportError(LossError(loss), Server);
  return {end, {}, loss};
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


// What follows every reply: the log line (`log_head`, then the reply), the
// Esc check and the pause.
StepResult AfterReply(const std::string& log_head, const ConversationTiming& timing, std::string reply) {
  SendLog(log_head, reply);
  if (PollEscape(kEscKey)) {
    EndConversation();
    ReportError(MErrAborted);
    return {StepEnd::kAborted, std::move(reply)};
  }
  StatusPause(timing.pause_ms);
  return {StepEnd::kWentOn, std::move(reply)};
}

// The wait for a step's reply and its read.
bool TakeStepReply(const ConversationTiming& timing, std::string* reply) {
  return Client->WaitForData(NotNegative(timing.reply_ms)) && ReadReply(timing.reply_ms, reply);
}

std::string StepLogHead(const std::string& prefix, const std::string& shown) {
  return prefix + shown + ". Server response: ";
}

}  // namespace

int LossError(ConnectionLoss loss) {
  switch (loss) {
    case ConnectionLoss::kClosedByServer: return MErrClosedByServer;
    case ConnectionLoss::kResetByServer: return MErrResetByServer;
    case ConnectionLoss::kNone: break;
  }
  return MErrNoReply;
}

int GreetingWait(int timeout) { return std::max(NotNegative(timeout), kGreetingWaitMs); }

ConversationTiming SendTiming(int timeout, int wait_seconds) {
  if (wait_seconds <= 0 && CurrentRunKind() != RunKind::kUnattended) return ConversationTiming(timeout);
  const int seconds = wait_seconds > 0 ? std::min(wait_seconds, kLongestReplyWaitSeconds)
                                       : StoredNumberOr(kReplyWaitValue, kDefaultReplyWaitSeconds, 1,
                                                        kLongestReplyWaitSeconds);
  return ConversationTiming(timeout, seconds * 1000);
}

StepResult OpenConversation(const std::string& host, int port, ConversationTiming timing,
                            const std::string& greeting_shown, const std::string& greeting_log) {
  EndConversation();  // a client left over by a conversation cut short goes first
  LoadSettings();
  ShowStatus({GetMsg(MStatusTitle)});
  Server = ServerDetail(host, port);
  Client = platform::Current().network->CreateLineClient();
  Client->SetHost(host);
  Client->SetPort(port);
  try {
    Client->Connect();
  } catch (const platform::LineClientUnresolved&) {
    Client.reset();
    ReportError(MErrUnresolved, Server);
    return {StepEnd::kUnresolved, {}, ConnectionLoss::kNone, host};
  } catch (...) {
    Client.reset();  // nothing is connected: released without a disconnect
    ReportError(MErrConnect, Server);
    return {StepEnd::kConnectFailed, {}};
  }
  StatusPause(timing.pause_ms);
  if (!Client->Connected()) return StopWithoutReply();
  // The greeting may come after the pause; the read waits for it, within a bound.
  std::string greeting;
  if (!ReadReply(timing.greeting_ms, &greeting)) return StopWithoutReply();
  ShowReply(greeting_shown, greeting);
  return AfterReply(greeting_log, timing, std::move(greeting));
}

StepResult ConversationStep(const std::string& command, const std::string& shown, const std::string& prefix,
                            ConversationTiming timing) {
  if (!Client) return {StepEnd::kNotWritten, {}};
  if (!Client->SendLine(command)) return StopWithoutReply(StepEnd::kNotWritten);
  std::string reply;
  if (!TakeStepReply(timing, &reply)) return StopWithoutReply();
  ShowReply(shown, reply);
  return AfterReply(StepLogHead(prefix, shown), timing, std::move(reply));
}

StepResult ConversationStep(const std::string& command, ConversationTiming timing) {
  return ConversationStep(command, command, kLogInner, timing);
}

StepResult ConversationBurst(const std::vector<std::string>& lines, const std::string& log_text,
                             ConversationTiming timing) {
  if (!Client) return {StepEnd::kNotWritten, {}};
  for (const std::string& line : lines) {
    if (!Client->SendLine(line)) return StopWithoutReply(StepEnd::kNotWritten);
  }
  std::string reply;
  if (!TakeStepReply(timing, &reply)) return StopWithoutReply();
  // The status box of the step before stays on the screen.
  return AfterReply(StepLogHead(kLogInner, log_text), timing, std::move(reply));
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
