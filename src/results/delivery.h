// What became of each page: one pager id with one message part (or one
// repeat). Worked out here, for every route, from what the server said to
// the steps of its conversation or from how far a modem sequence got.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "results/page_values.h"
#include "results/reply_code.h"

namespace velqo {

enum class Outcome {
  kAccepted,          // the server took the page
  kSent,              // the modem keyed the whole page in; nothing acknowledges it
  kRefusedTemporary,  // a 4xx reply: it may go through later
  kRefusedPermanent,  // a 5xx reply (or an SNPP 7xx): it will not
  kNotSent,           // it never went out whole
  kUnknown,           // it went out, but no clear answer came: it may have arrived
};

// Why a page was not delivered.
enum class Cause {
  kNone,
  kServerWords,     // the server's reply to `command` refused it: `words`
  kUnclearReply,    // the reply to `command` carried no code that decides: `words`
  kConnectFailed,   // the connection could not be made
  kUnresolved,      // the server's name, `words`, resolves to no address
  kNoReply,         // no reply to `command` within the wait, or the connection broke
  kNotWritten,      // the connection broke while `command` was being sent
  kAborted,         // the user pressed Esc after `command`
  kPortNotOpened,   // the COM port could not be opened
  kPortWriteFailed, // a command did not go out whole to the modem
  kNotANumber,      // a field that must hold a number does not
  kDialUpFailed,    // the dial-up connection could not be brought up
  kOutboxUnwritable,  // its entry could not be marked as being sent, so it was not sent
  kLineRefused,     // the COM port takes no such speed or framing
  kPortFailed,      // the COM port failed during a call, after `command`
  kCertificateRejected,  // the server's certificate did not check out: nothing was sent
  kUnusableAddress,      // the server's URL, or the file of certificates to trust, cannot be used
  kLogonRefused,         // the far end refused the logon at `command` with `words`: the password is wrong
  kClosedByServer,       // the server closed the connection at `command`, before its reply
  kResetByServer,        // the server reset the connection at `command`, before its reply
  kRunEnded,        // the run that sent it ended before it knew (after `command`, when one is named)
  kReplyTooLong,         // the reply to `command` passed its limits of lines or bytes
  kUnasked,              // after the reply to `command` came bytes that no command asked for
  kStopped,         // a signal that ends the process stopped the send, after `command`
  kTlsFailed,            // no TLS session where one had to be: `words` says why; nothing of the page went
  kServerUntrusted,      // the server's certificate did not check out (`words`): nothing more went
  kLoginWithheld,        // the login could not be given safely (`words`): nothing of the page went
};

struct PageVerdict {
  Outcome outcome = Outcome::kAccepted;
  Cause cause = Cause::kNone;
  std::string command;  // the step the cause belongs to ("PAGE", "RCPT", "greeting")
  std::string words;    // the server's deciding line
  // The words are text of the plugin's own (code page 866), such as a
  // carrier's answer read from its document, not the bytes a server sent.
  bool words_are_text = false;
};

// True for the outcomes that need nothing more.
bool Delivered(Outcome outcome);

// What a conversation's steps handed back, in order, under the command word
// of each ("greeting" for the opening).
struct TracedStep {
  std::string command;
  StepResult result;
};

class ConversationTrace {
 public:
  // Keeps the step; true when the conversation goes on.
  bool Add(std::string command, StepResult result);
  const std::vector<TracedStep>& steps() const { return steps_; }

 private:
  std::vector<TracedStep> steps_;
};

// What a step's reply must be for the page to pass.
enum class Expect {
  kNotRefused,  // only a refusal counts (the greeting)
  kPositive,    // 2xx (with two-way codes also 8xx and 9xx)
  kGoAhead,     // 354: send the data
};

struct Check {
  std::string command;
  int nth = 1;  // the nth step of that command (the nth PAGE)
  Expect expect = Expect::kPositive;
};

// The steps that decide a page, in conversation order. The last one is the
// step after whose sending the page may have reached its pager.
struct DeliveryRule {
  std::vector<Check> checks;
  bool two_way_codes = false;  // SNPP: 7xx refuse for good, 8xx and 9xx succeed
};

// The first refusal among the decisive replies decides; else the page was
// not sent when the conversation stopped before its last decisive step went
// out, unknown when that step went out and no whole reply came (none in time,
// one past its limits, or bytes unasked after it or after any later step),
// accepted when every decisive reply passes, and unknown when one is unclear.
// Unasked bytes before a step count against the step before it, whose reply
// they followed.
PageVerdict Decide(const ConversationTrace& trace, const DeliveryRule& rule);

// A trace as the rules read it, worked out once for all the pages that went
// in one conversation: each page's Decide is then as quick however many
// pages it carried.
class TraceReading {
 public:
  explicit TraceReading(const ConversationTrace& trace);
  const std::vector<TracedStep>& steps() const { return steps_; }
  const std::vector<ParsedReply>& replies() const { return replies_; }
  // The index of the nth step (from 1) of `command`.
  std::optional<std::size_t> Find(const std::string& command, int nth) const;

 private:
  std::vector<TracedStep> steps_;
  std::vector<ParsedReply> replies_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> steps_of_;
};

PageVerdict Decide(const TraceReading& reading, const DeliveryRule& rule);

// How far a modem sequence got.
struct DialReport {
  bool keyed_in = false;  // the pager id, the message and their closing tones all went out
  Cause stop = Cause::kNone;  // why the sequence ended early, if it did
};

PageVerdict DialVerdict(const DialReport& report);

// How one page of a call that carries several fared: the far end's answer
// to it, or why the call never brought one.
struct CallReport {
  enum class Answer {
    kTaken,    // the far end took the page
    kRefused,  // the far end gave it up for good: its words say why (`stop` names a cause of its own)
    kNone,     // no answer took or refused it: `stop` says why
  };
  Answer answer = Answer::kNone;
  Cause stop = Cause::kNone;
  std::string command;  // the step the answer, or the stop, belongs to
  std::string words;    // what the far end said there
};

PageVerdict CallVerdict(const CallReport& report);

// What was done with a page that was not delivered.
enum class Fate {
  kNone,     // nothing to do: it was delivered
  kQueued,   // it waits in the outbox
  kDropped,  // not kept: it was refused for good, or cannot be sent as it is
  kNotKept,  // the outbox could not keep it
  kGivenUp,  // its hours of tries are over; it left the outbox
  // Its result could not be written (a full disk): it waits in the outbox
  // as it was before this try.
  kAsBefore,
  // Its result could not be written: the outbox holds it as being sent, and
  // the next run takes it as of unknown delivery.
  kInFlight,
  // Delivered, or refused for good, but its entry (`entry_file`) could not
  // be removed: it stays as being sent, so that it never goes again unasked.
  kNotRemoved,
};

// One page's result.
struct PageResult {
  std::string route;     // the route's verb: "snpp", "smtp", "dtmf"
  std::string pager_id;  // as the send used it
  std::string part;      // "2/3", "repeat 2/5", or "" for a page of its own
  PageVerdict verdict;
  PageValues resend;     // everything needed to send this page again
  Fate fate = Fate::kNone;
  // The entry the page stands in: one that stays (kNotRemoved), one the
  // outbox sent again, one a send only kept.
  std::string entry_file = "";
};

// "SNPP 1001 2/3" as the log and the boxes name a page: the route in capitals.
std::string PageName(const std::string& route, const std::string& pager_id, const std::string& part);
std::string PageName(const PageResult& page);

// The words of the log line of a result, after its tree prefix.
std::string ResultLogText(const PageResult& page);
// The same in pieces, for the log to write a server's words in its own way
// (log/server_words.h): the text up to the words, the words as the server
// sent them, and the text after them. No words when the reason holds none
// of a server's.
struct ResultLogPieces {
  std::string before;
  std::optional<std::string> words;
  std::string after;
};
ResultLogPieces ResultLogLine(const PageResult& page);
// The outcome and why, as the log line gives them: "refused for now (PAGE: 450 busy)".
std::string OutcomeLogText(const PageVerdict& verdict);

}  // namespace velqo
