// One conversation with a line server: a TCP line client that lives for the
// conversation, the opening with the greeting, and command steps whose replies
// are shown, logged, followed by an Esc check and a pause. Replies are not
// interpreted here beyond where they end: each step hands back the reply it
// read and how it ended, for the caller to work out what became of its pages
// and whether to go on. A step result is false when the conversation has
// stopped.
//
// A reply is read whole, however many reads and pauses it comes in: it ends
// at its final line (line_protocol/reply_reader.h), within the reply wait
// from the moment its command was written. Bytes that wait unread when a
// command is about to be written were not asked for: that step writes
// nothing and the conversation stops. A 421 reply ends the conversation too:
// the server is closing it.
//
// The exits: a failed connect reports MsgId 31 (a name that does not
// resolve, MsgId 222); a missing greeting or reply (a reply whose final
// line did not come in time included), and a connection that failed while
// sending or reading, report MsgId 30; a connection that the server closed or
// reset reports that in words of its own; a reply past its limits and unasked
// bytes each report their own error; Esc after a reply reports MsgId 32. A
// conversation opened with a closing command (SMTP's QUIT) sends it at every
// end while the connection stands, exits included, before the connection is
// closed and before the exit's box.
#pragma once

#include <string>
#include <vector>

#include "platform/line_client.h"

namespace velqo {

// How a step ended.
enum class StepEnd {
  kWentOn,         // the reply was read; the conversation goes on
  kConnectFailed,  // the connect failed: nothing was sent
  kUnresolved,     // the server's name resolves to no address: nothing was sent
  kNotWritten,     // the line (or a line of a burst) could not be written whole: the connection is gone
  kNoReply,        // no whole reply (or greeting) came within the wait, or the connection broke first
  kAborted,        // Esc after the reply was read: the reply is known, the conversation ends
  kTooLong,        // the reply passed its limits of lines or bytes before its final line
  kUnasked,        // bytes no command asked for were waiting: this step wrote nothing
  kClosing,        // the reply was read and is 421: the server closes the conversation
  kTlsFailed,      // no TLS session could be had: nothing more was sent
};

// Why a step that got no reply got none, beyond the time passing.
enum class ConnectionLoss {
  kNone,            // the wait ran out, or the connection failed at this end
  kClosedByServer,  // the server closed the connection
  kResetByServer,   // the server reset it
};

// What a step hands back: how it ended, and the reply it read whole (""
// when none came whole); with kNotWritten and kNoReply, whether the server
// ended the connection.
struct StepResult {
  StepEnd end = StepEnd::kWentOn;
  std::string reply;
  ConnectionLoss loss = ConnectionLoss::kNone;
  std::string name = {};  // kUnresolved: the name that did not resolve
  explicit operator bool() const { return end == StepEnd::kWentOn; }
};

// The error text of a step that got no reply: MsgId 30 for a silence.
int LossError(ConnectionLoss loss);

// The longest wait for a greeting after the opening pause, unless the reply
// wait is longer still. Servers may greet late (a name lookup of the caller, a
// deliberate delay), yet one that never greets must not hold the host for good.
inline constexpr int kGreetingWaitMs = 30000;

// The wait for the greeting that follows the opening pause.
int GreetingWait(int timeout);

// How long a conversation pauses and waits, in milliseconds (a negative one
// is 0). Made from one Timeout (the forms' field), it is the forms' timing:
// the pause after the connect and after each reply, and the wait for each
// whole reply, are all that Timeout, and the greeting has GreetingWait of it.
// That is why it converts from an int.
struct ConversationTiming {
  ConversationTiming(int timeout)  // NOLINT: the forms' one value
      : pause_ms(timeout), reply_ms(timeout), greeting_ms(GreetingWait(timeout)) {}
  ConversationTiming(int pause, int wait) : pause_ms(pause), reply_ms(wait), greeting_ms(wait) {}
  int pause_ms;     // the status pause (StatusPause: none in a run that nobody watches)
  int reply_ms;     // the longest wait for each whole reply, from its command written
  int greeting_ms;  // the longest wait for the whole greeting once the opening pause is over
};

// The ports a server can listen on.
inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;
inline bool PortUsable(int port) { return port >= kLowestPort && port <= kHighestPort; }

// The reply wait of a send, in seconds: what --wait takes, and what
// `reply_wait` under the settings key may hold in place of the default.
inline constexpr int kDefaultReplyWaitSeconds = 60;
inline constexpr int kLongestReplyWaitSeconds = 3600;
inline constexpr const char kReplyWaitValue[] = "reply_wait";

// The timing of an SNPP or SMTP send: `timeout` is its Timeout, and
// `wait_seconds` the reply wait it was given (--wait), 0 for none. Given, the
// wait is that; in a run that nobody watches it is `reply_wait` (or 60 s) and
// the Timeout is the status pause alone, which such a run does not take;
// otherwise the Timeout is everything, as above.
ConversationTiming SendTiming(int timeout, int wait_seconds);

// The longest wait for the reply to the closing command: it changes nothing,
// so a server that sits on it does not hold the run.
inline constexpr int kClosingWaitMs = 5000;

struct Opening {
  std::string host;
  int port = 0;
  ConversationTiming timing{1000};
  std::string greeting_shown;  // the status box's second line
  std::string greeting_log;    // the start of the greeting's log line
  // Sent at every end of the conversation while the connection stands, its
  // reply logged but never shown or judged; then `closing_log` once the
  // connection is closed. Empty: the conversation ends with a disconnect.
  std::string closing_command;
  std::string closing_log;
  // TLS from the first byte: set, the session starts as soon as the
  // connection stands, before the greeting, with these trusted certificates
  // (empty: the system's); how it came out goes to `tls_result`. No session:
  // the exit of ConversationTls.
  bool tls_from_start = false;
  std::string trusted_certificates;
  platform::TlsResult* tls_result = nullptr;
};

// Connects and takes the greeting, which is the reply handed back.
StepResult OpenConversation(const Opening& opening);

// Sends `command`, reads its reply, shows `shown` with it, and logs `prefix`,
// `shown`, ". Server response: " and the server's words (log/server_words.h).
StepResult ConversationStep(const std::string& command, const std::string& shown, const std::string& prefix);
StepResult ConversationStep(const std::string& command);

// Sends `lines` one after another without waiting, then takes one reply like a
// step, without redrawing the status box; the log line names `log_text`.
StepResult ConversationBurst(const std::vector<std::string>& lines, const std::string& log_text);

// Starts TLS on the conversation's connection once the server agreed to it
// (STARTTLS answered 220), the handshake within the greeting's wait; how it
// came out goes to `result`. Bytes that came after the reply and before the
// handshake are unasked, as before any command. A session, trusted or not,
// goes on (kWentOn): the caller judges an untrusted one. No session: the
// trusted certificates file cannot be used (MsgId 243, its words under it)
// or the handshake failed (MsgId 242, the library's words under it); the
// conversation has stopped, nothing more was sent, and the step is
// kTlsFailed.
StepResult ConversationTls(const std::string& trusted_certificates, platform::TlsResult* result);

// Ends the conversation without its closing command (nothing more goes to a
// server that is not to be trusted), then the error box of `msg` with
// `detail` under it.
void AbandonConversation(int msg, const std::string& detail);

// Before an end that writes a command of its own: kUnasked (the exit taken,
// as a step would take it) when bytes that no command asked for are waiting,
// else kWentOn.
StepResult NothingUnasked();

// The numeric address of this end of the open conversation's connection;
// empty when none is open.
std::string ConversationLocalAddress();

// The end: the closing command when the conversation has one and the
// connection stands, then the disconnect and the release of the client (and
// the closing log line). Does nothing when no conversation is open, so it may
// also close one that an error cut short.
void EndConversation();

// Ends the open conversation, if any, when it goes out of scope: no client
// outlives its conversation, even when something is thrown.
class ConversationScope {
 public:
  ConversationScope() = default;
  ~ConversationScope() { EndConversation(); }
  ConversationScope(const ConversationScope&) = delete;
  ConversationScope& operator=(const ConversationScope&) = delete;
};

// A value made fit for one protocol line: every CR and LF becomes a blank.
std::string OneLine(std::string text);

}  // namespace velqo
