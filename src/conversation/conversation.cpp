#include "conversation/conversation.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "line_protocol/reply_reader.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "status/error_detail.h"
#include "status/status.h"

namespace velqo {
namespace {

// The conversation that is running; nothing between conversations.
struct Running {
  std::unique_ptr<platform::LineClient> client;
  std::string server;  // as its error boxes name it
  ConversationTiming timing{1000};
  std::string closing_command, closing_log;
  bool greeted = false;  // the closing command goes only to a server that greeted
  // The reader of the last reply: bytes that came after its final line wait in it.
  ReplyReader reader;
};
std::unique_ptr<Running> Conversation;

int NotNegative(int ms) { return std::max(ms, 0); }

void Pause() { StatusPause(Conversation->timing.pause_ms); }

ConnectionLoss LossOf(platform::ConnectionEnd end) {
  switch (end) {
    case platform::ConnectionEnd::kClosedByPeer: return ConnectionLoss::kClosedByServer;
    case platform::ConnectionEnd::kResetByPeer: return ConnectionLoss::kResetByServer;
    case platform::ConnectionEnd::kOpen:
    case platform::ConnectionEnd::kFailed: break;
  }
  return ConnectionLoss::kNone;
}

// An exit: the conversation ends (its closing command first, when it has
// one and the connection stands), then the error box. A step left without
// a reply by a server that closed or reset the connection says so, in
// place of the silence of MsgId 30.
StepResult Stop(StepEnd end, int msg, std::string reply = {}) {
  const std::string server = Conversation ? Conversation->server : std::string();
  ConnectionLoss loss = ConnectionLoss::kNone;
  if (msg == MErrNoReply && Conversation && Conversation->client) {
    loss = LossOf(Conversation->client->End());
    msg = LossError(loss);
  }
  EndConversation();
  ReportError(msg, msg == MErrAborted ? std::string() : server);
  return {end, std::move(reply), loss};
}

void ShowReply(const std::string& shown, const std::string& reply) {
  ShowStatus({GetMsg(MStatusTitle), shown.c_str(), GetMsg(MServerReplyLine), reply.c_str(), kDividerLine,
              GetMsg(MStatusBottom)});
}

// Reads one whole reply into `reader`, the first read waiting up to
// `wait_ms`, the rest within what is left of it. kWentOn when the final line
// came; kTooLong past the limits; kNoReply when the time ran out first or
// the connection closed.
StepEnd ReadWholeReply(int wait_ms, ReplyReader* reader) {
  platform::Timer& timer = *platform::Current().timer;
  const uint32_t start = timer.Ticks();
  wait_ms = NotNegative(wait_ms);
  for (bool first = true;; first = false) {
    const uint32_t elapsed = timer.Ticks() - start;
    if (!first && elapsed >= static_cast<uint32_t>(wait_ms)) return StepEnd::kNoReply;
    const int left = first ? wait_ms : wait_ms - static_cast<int>(elapsed);
    std::string piece;
    if (!Conversation->client->ReadReceived(&piece, left) || piece.empty()) return StepEnd::kNoReply;
    switch (reader->Feed(piece)) {
      case ReplyState::kComplete: return StepEnd::kWentOn;
      case ReplyState::kTooLong: return StepEnd::kTooLong;
      case ReplyState::kPartial: break;
    }
  }
}

std::string StepLogHead(const std::string& prefix, const std::string& shown) {
  return prefix + shown + ". Server response: ";
}

// What follows a reply that was read: the log line (`log_head`, then the
// server's words), then a 421 ends the conversation, Esc aborts it, and
// otherwise the pause.
StepResult AfterReply(const std::string& log_head, std::string reply) {
  SendLog(log_head, reply);
  if (ReplyReader::FinalCode(reply) == 421) return {StepEnd::kClosing, std::move(reply)};
  if (PollEscape(kEscKey)) {
    Stop(StepEnd::kAborted, MErrAborted);
    return {StepEnd::kAborted, std::move(reply)};
  }
  Pause();
  return {StepEnd::kWentOn, std::move(reply)};
}

// Reads the reply to what was just written and logs it after `log_head`;
// `shown` empty: no status box.
StepResult TakeReply(int wait_ms, const std::string& shown, const std::string& log_head) {
  Conversation->reader = ReplyReader();
  const StepEnd end = ReadWholeReply(wait_ms, &Conversation->reader);
  const std::string reply = Conversation->reader.reply();
  if (end == StepEnd::kNoReply) {
    // What came of a reply that never ended is kept in the log all the same.
    if (!reply.empty()) SendLog(log_head, reply);
    return Stop(StepEnd::kNoReply, MErrNoReply);
  }
  if (end == StepEnd::kTooLong) {
    SendLog(log_head, reply);
    return Stop(StepEnd::kTooLong, MErrReplyTooLong);
  }
  Conversation->greeted = true;
  if (!shown.empty()) ShowReply(shown, reply);
  return AfterReply(log_head, reply);
}

// Before a command is written: the connection must stand, and nothing may
// wait that no command asked for.
StepResult BeforeWriting(const std::string& shown, const std::string& prefix) {
  if (!Conversation || !Conversation->client) return {StepEnd::kNotWritten, {}};
  std::string unasked = Conversation->reader.unasked();
  if (Conversation->client->DataWaiting()) {
    std::string more;
    if (!Conversation->client->ReadReceived(&more, 0) && unasked.empty()) {
      return Stop(StepEnd::kNotWritten, MErrNoReply);  // the peer closed the connection
    }
    unasked += more;
  }
  if (unasked.empty()) return {StepEnd::kWentOn, {}};
  SendLog(prefix + "Unasked server data before " + shown + ": ", unasked);
  return Stop(StepEnd::kUnasked, MErrUnasked, unasked);
}

// The closing command, its reply read but never shown or judged; then the
// disconnect and the closing log line.
// It never throws: it also runs while something thrown unwinds the conversation.
void Close() {
  Running& running = *Conversation;
  bool said = false;
  try {
    if (running.greeted && !running.closing_command.empty() && running.client->Connected() &&
        running.client->SendLine(running.closing_command)) {
      said = true;
      running.reader = ReplyReader();
      const int wait = std::min(NotNegative(running.timing.reply_ms), kClosingWaitMs);
      const bool replied = ReadWholeReply(wait, &running.reader) == StepEnd::kWentOn;
      if (replied) {
        SendLog(std::string(kLogInner) + running.closing_command + ". Server response: ", running.reader.reply());
      } else {
        SendLog(std::string(kLogInner) + running.closing_command + ". No server response");
      }
    }
  } catch (...) {
  }
  running.client->Disconnect();
  running.client.reset();
  if (said && !running.closing_log.empty()) SendLog(running.closing_log);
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

// The handshake on the open connection; the exit when it made no session.
StepResult StartTls(const std::string& trusted_certificates, platform::TlsResult* result) {
  platform::TlsRequest request;
  request.trusted_certificates = trusted_certificates;
  request.limit_ms = Conversation->timing.greeting_ms;
  *result = Conversation->client->StartTls(request);
  switch (result->outcome) {
    case platform::TlsOutcome::kTrusted:
    case platform::TlsOutcome::kUntrusted: return {StepEnd::kWentOn, {}};
    case platform::TlsOutcome::kUnusable: AbandonConversation(MErrTlsUnusable, result->detail); break;
    case platform::TlsOutcome::kFailed: AbandonConversation(MErrTlsFailed, result->detail); break;
  }
  return {StepEnd::kTlsFailed, {}};
}

StepResult OpenConversation(const Opening& opening) {
  EndConversation();  // a client left over by a conversation cut short goes first
  // Stopped by a signal before it began: nothing is connected.
  if (platform::StopRequested()) return {StepEnd::kAborted, {}};
  LoadSettings();
  ShowStatus({GetMsg(MStatusTitle)});
  Conversation = std::make_unique<Running>();
  Conversation->server = ServerDetail(opening.host, opening.port);
  Conversation->timing = opening.timing;
  Conversation->closing_command = opening.closing_command;
  Conversation->closing_log = opening.closing_log;
  Conversation->client = platform::Current().network->CreateLineClient();
  platform::LineClient& client = *Conversation->client;
  client.SetHost(opening.host);
  client.SetPort(opening.port);
  try {
    client.Connect();
  } catch (const platform::LineClientUnresolved&) {
    const std::string server = Conversation->server;
    Conversation.reset();
    ReportError(MErrUnresolved, server);
    return {StepEnd::kUnresolved, {}, ConnectionLoss::kNone, opening.host};
  } catch (...) {
    const std::string server = Conversation->server;
    Conversation.reset();  // nothing is connected: released without a disconnect
    ReportError(MErrConnect, server);
    return {StepEnd::kConnectFailed, {}};
  }
  if (opening.tls_from_start) {
    platform::TlsResult ignored;
    StepResult secured = StartTls(opening.trusted_certificates, opening.tls_result ? opening.tls_result : &ignored);
    if (!secured) return secured;
  }
  Pause();
  if (!client.Connected()) return Stop(StepEnd::kNoReply, MErrNoReply);
  // The greeting may come after the pause, and in pieces; it is read within a bound.
  return TakeReply(opening.timing.greeting_ms, opening.greeting_shown, opening.greeting_log);
}

StepResult ConversationStep(const std::string& command, const std::string& shown, const std::string& prefix) {
  StepResult ready = BeforeWriting(shown, prefix);
  if (!ready) return ready;
  if (!Conversation->client->SendLine(command)) return Stop(StepEnd::kNotWritten, MErrNoReply);
  return TakeReply(Conversation->timing.reply_ms, shown, StepLogHead(prefix, shown));
}

StepResult ConversationStep(const std::string& command) { return ConversationStep(command, command, kLogInner); }

StepResult ConversationBurst(const std::vector<std::string>& lines, const std::string& log_text) {
  StepResult ready = BeforeWriting(log_text, kLogInner);
  if (!ready) return ready;
  for (const std::string& line : lines) {
    if (!Conversation->client->SendLine(line)) return Stop(StepEnd::kNotWritten, MErrNoReply);
  }
  // The status box of the step before stays on the screen.
  return TakeReply(Conversation->timing.reply_ms, "", StepLogHead(kLogInner, log_text));
}

StepResult ConversationTls(const std::string& trusted_certificates, platform::TlsResult* result) {
  *result = {};
  StepResult ready = BeforeWriting("TLS", kLogInner);
  if (!ready) return ready;
  return StartTls(trusted_certificates, result);
}

void AbandonConversation(int msg, const std::string& detail) {
  if (Conversation) Conversation->closing_command.clear();
  EndConversation();
  ReportError(msg, detail);
}

StepResult NothingUnasked() { return BeforeWriting(Conversation ? Conversation->closing_command : "", kLogInner); }

std::string ConversationLocalAddress() {
  return Conversation && Conversation->client ? Conversation->client->LocalAddress() : "";
}

void EndConversation() {
  if (!Conversation || !Conversation->client) return;
  Close();
}

std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace velqo
