/*
 * Turns what happened during a send into one verdict, and the verdict into log text. A
 * conversation is recorded step by step in a ConversationTrace; TraceReading pairs its steps with
 * their parsed replies, and Decide judges them by the checks of a DeliveryRule. One reading can
 * serve several rules, since Decide does not change it. DialVerdict and CallVerdict need no trace
 * and work straight from a report. For the log, words that came from the other side are kept apart
 * from the plugin's own text until ResultLogText joins them.
 */
#include "results/delivery.h"

#include <optional>

#include "log/server_words.h"
#include "results/reply_code.h"

namespace velqo {
namespace {

// The server's words are kept to one line of a sensible length.
constexpr std::size_t kMaxWords = 200;

enum class Class { kPositive, kGoAhead, kTemporary, kPermanent, kUnclear };

// Sorts by the first digit, except that 354 alone is a go-ahead: 250 is positive, 421 temporary,
// 550 permanent, 350 unclear. Codes in the 700s, 800s and 900s mean something only with `two_way`;
// without it 960 is unclear, with it positive.
Class ClassOf(std::optional<int> code, bool two_way) {
  if (!code) return Class::kUnclear;
  const int first = *code / 100;
  if (first == 2 || (two_way && (first == 8 || first == 9))) return Class::kPositive;
  if (*code == 354) return Class::kGoAhead;
  if (first == 4) return Class::kTemporary;
  if (first == 5 || (two_way && first == 7)) return Class::kPermanent;
  return Class::kUnclear;
}

bool Passes(Class got, Expect expect) {
  switch (expect) {
    // The loosest demand: an unclear reply passes too, even one without a code.
    case Expect::kNotRefused: return got != Class::kTemporary && got != Class::kPermanent;
    case Expect::kPositive: return got == Class::kPositive;
    case Expect::kGoAhead: return got == Class::kGoAhead;
  }
  return false;
}

// The cut to kMaxWords comes first; each CR or LF is then replaced one for one, so the length
// stays within the limit.
std::string Words(const ParsedReply& reply) {
  std::string words = reply.line.substr(0, kMaxWords);
  for (char& c : words) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return words;
}


// A lost connection outranks the way the step ended: a step that ends in kNoReply because the
// server closed is reported as kClosedByServer. Steps that went on or were closing have no cause
// of their own.
Cause CauseOf(const StepResult& step) {
  switch (step.loss) {
    case ConnectionLoss::kClosedByServer: return Cause::kClosedByServer;
    case ConnectionLoss::kResetByServer: return Cause::kResetByServer;
    case ConnectionLoss::kNone: break;
  }
  switch (step.end) {
    case StepEnd::kConnectFailed: return Cause::kConnectFailed;
    case StepEnd::kUnresolved: return Cause::kUnresolved;
    case StepEnd::kNotWritten: return Cause::kNotWritten;
    case StepEnd::kNoReply: return Cause::kNoReply;
    case StepEnd::kAborted: return Cause::kAborted;
    case StepEnd::kTooLong: return Cause::kReplyTooLong;
    case StepEnd::kUnasked: return Cause::kUnasked;
    case StepEnd::kTlsFailed: return Cause::kTlsFailed;
    case StepEnd::kWentOn:
    case StepEnd::kClosing: break;
  }
  return Cause::kNone;
}

PageVerdict Verdict(Outcome outcome, Cause cause, std::string command, std::string words = {}) {
  return PageVerdict{outcome, cause, std::move(command), std::move(words)};
}

std::string OutcomeWords(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAccepted: return "accepted";
    case Outcome::kSent: return "sent";
    case Outcome::kRefusedTemporary: return "refused for now";
    case Outcome::kRefusedPermanent: return "refused for good";
    case Outcome::kNotSent: return "not sent";
    case Outcome::kUnknown: return "unknown";
  }
  return "";
}

std::string After(const std::string& command) {
  return command == "greeting" ? "the greeting" : command;
}

// Which fields of the verdict are printed depends on the cause, so whoever makes a verdict must
// fill those that its cause uses. An empty result makes OutcomeLogText leave out the parentheses.
std::string ReasonWords(const PageVerdict& verdict) {
  switch (verdict.cause) {
    case Cause::kNone: return "";
    case Cause::kServerWords: return verdict.command + ": " + verdict.words;
    case Cause::kUnclearReply: return "unclear reply to " + After(verdict.command) + ": " + verdict.words;
    case Cause::kConnectFailed: return "no connection";
    case Cause::kUnresolved: return "cannot resolve " + verdict.words;
    case Cause::kNoReply: return verdict.command == "greeting" ? "no greeting" : "no reply to " + verdict.command;
    case Cause::kNotWritten: return "connection lost sending " + verdict.command;
    case Cause::kAborted: return verdict.command.empty() ? "stopped by Esc" : "Esc after " + After(verdict.command);
    case Cause::kPortNotOpened: return "COM port not opened";
    case Cause::kPortWriteFailed: return "COM port write failed";
    case Cause::kNotANumber: return "a field holds no number";
    case Cause::kDialUpFailed: return "dial-up failed";
    case Cause::kOutboxUnwritable: return "outbox not writable";
    case Cause::kLineRefused: return "COM port refused the line settings";
    case Cause::kPortFailed: return "COM port failed after " + verdict.command;
    case Cause::kCertificateRejected: return "certificate not trusted";
    case Cause::kUnusableAddress: return "URL or certificates file unusable";
    case Cause::kLogonRefused: return "logon refused: " + verdict.words;
    case Cause::kClosedByServer: return "connection closed by the server at " + After(verdict.command);
    case Cause::kResetByServer: return "connection reset by the server at " + After(verdict.command);
    case Cause::kRunEnded: return verdict.command.empty() ? "its run ended" : "its run ended after " + verdict.command;
    case Cause::kReplyTooLong: return "reply too long to " + After(verdict.command);
    case Cause::kUnasked: return "unasked data after " + After(verdict.command);
    case Cause::kStopped:
      return verdict.command.empty() || verdict.command == "greeting" ? "stopped by a signal"
                                                                       : "stopped by a signal after " + verdict.command;
    case Cause::kTlsFailed: return "no TLS: " + verdict.words;
    case Cause::kServerUntrusted: return "certificate not trusted: " + verdict.words;
    case Cause::kLoginWithheld: return "login not sent: " + verdict.words;
  }
  return "";
}

}  // namespace

bool Delivered(Outcome outcome) { return outcome == Outcome::kAccepted || outcome == Outcome::kSent; }

bool ConversationTrace::Add(std::string command, StepResult result) {
  steps_.push_back({std::move(command), std::move(result)});
  // Read back from the stored step, because `result` has been moved from. The answer tells the
  // caller whether the conversation may go on.
  return static_cast<bool>(steps_.back().result);
}

namespace {

// A step whose reply did not come whole: none in time, or past its limits.
bool NoWholeReply(StepEnd end) {
  return end == StepEnd::kNoReply || end == StepEnd::kTooLong || end == StepEnd::kUnasked;
}

// The trace as the rule reads it: unasked bytes found before a step belong
// to the step before it, whose reply they followed; the step itself wrote
// nothing.
std::vector<TracedStep> AsRead(const ConversationTrace& trace) {
  std::vector<TracedStep> steps;
  for (const TracedStep& step : trace.steps()) {
    // The earlier step takes over the kUnasked end and this one is dropped, so it does not count
    // towards `nth` in a check. An unasked first step has nothing before it and stays in the list.
    if (step.result.end == StepEnd::kUnasked && !steps.empty()) {
      steps.back().result.end = StepEnd::kUnasked;
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

// The replies are parsed together, in the order of the steps. Decide uses one index for both
// lists, so replies_[i] must belong to steps_[i].
TraceReading::TraceReading(const ConversationTrace& trace) : steps_(AsRead(trace)) {
  std::vector<std::string> reads;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    reads.push_back(steps_[i].result.reply);
    steps_of_[steps_[i].command].push_back(i);
  }
  replies_ = ParseReplies(reads);
}

// `nth` counts from 1 among the steps of the same command. If "PAGE" stands at indexes 1 and 3,
// its second is 3 and its third is nothing. Testing for less than 1 first keeps the subtraction
// below from wrapping.
std::optional<std::size_t> TraceReading::Find(const std::string& command, int nth) const {
  const auto found = steps_of_.find(command);
  if (found == steps_of_.end() || nth < 1 || static_cast<std::size_t>(nth) > found->second.size()) {
    return std::nullopt;
  }
  return found->second[static_cast<std::size_t>(nth) - 1];
}

PageVerdict Decide(const ConversationTrace& trace, const DeliveryRule& rule) {
  // A rule without checks gives the default verdict, before any reply is parsed.
  if (rule.checks.empty()) return {};
  return Decide(TraceReading(trace), rule);
}

PageVerdict Decide(const TraceReading& read, const DeliveryRule& rule) {
  // Tested here too, since callers may come with a reading of their own and `checks.back()` needs
  // at least one check.
  if (rule.checks.empty()) return {};
  const std::vector<TracedStep>& steps = read.steps();
  const std::vector<ParsedReply>& replies = read.replies();
  auto class_at = [&](std::size_t i) { return ClassOf(replies[i].code, rule.two_way_codes); };

  // A refusal decides, even when the conversation broke off after it.
  for (const Check& check : rule.checks) {
    const std::optional<std::size_t> at = read.Find(check.command, check.nth);
    // The checks are walked in the rule's order, and the first one that was not reached ends the
    // search for refusals.
    if (!at) break;
    // Without a reply there is no refusal to find; how the step ended is weighed further down.
    if (steps[*at].result.reply.empty()) continue;
    const Class got = class_at(*at);
    if (got == Class::kTemporary || got == Class::kPermanent) {
      return Verdict(got == Class::kTemporary ? Outcome::kRefusedTemporary : Outcome::kRefusedPermanent,
                     Cause::kServerWords, check.command, Words(replies[*at]));
    }
  }

  // The last check separates "not sent" from "unknown". If its command was not reached, found no
  // connection or was not written, the page did not go out. Once it was written, a missing reply
  // leaves the outcome open.
  const Check& last = rule.checks.back();
  const std::optional<std::size_t> at = read.Find(last.command, last.nth);
  if (!at || steps[*at].result.end == StepEnd::kConnectFailed || steps[*at].result.end == StepEnd::kNotWritten) {
    if (steps.empty()) return Verdict(Outcome::kNotSent, Cause::kNone, "");
    // Where the conversation stopped: the first step that did not go on.
    std::size_t stop = steps.size() - 1;
    // When every step went on, `stop` keeps its starting value, the last step.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (!steps[i].result) {
        stop = i;
        break;
      }
    }
    const TracedStep& stopped = steps[stop];
    // Here the reply itself explains the stop, so it is quoted as the server's words.
    if (stopped.result.end == StepEnd::kClosing) {
      return Verdict(Outcome::kNotSent, Cause::kServerWords, stopped.command, Words(replies[stop]));
    }
    // It stopped by choice after a reply that did not pass.
    if (stopped.result.end == StepEnd::kWentOn && !stopped.result.reply.empty()) {
      return Verdict(Outcome::kNotSent, Cause::kUnclearReply, stopped.command, Words(replies[stop]));
    }
    // The step's `name` travels as the verdict's words; of the causes that CauseOf gives, only
    // kUnresolved and kTlsFailed print it.
    return Verdict(Outcome::kNotSent, CauseOf(stopped.result), stopped.command, stopped.result.name);
  }
  // The page may have been taken although its reply did not arrive whole, hence kUnknown and not
  // kNotSent.
  if (NoWholeReply(steps[*at].result.end)) {
    return Verdict(Outcome::kUnknown, CauseOf(steps[*at].result), last.command);
  }

  for (const Check& check : rule.checks) {
    const std::size_t i = *read.Find(check.command, check.nth);
    // Refusals have already returned from the first loop, so what fails here is an unclear or
    // unexpected reply. A 250 where kGoAhead is wanted, for example, gives kUnknown with that
    // command and its words.
    if (!Passes(class_at(i), check.expect)) {
      return Verdict(Outcome::kUnknown, Cause::kUnclearReply, check.command, Words(replies[i]));
    }
  }
  return Verdict(Outcome::kAccepted, Cause::kNone, "");
}

PageVerdict DialVerdict(const DialReport& report) {
  // No reply confirms a dialled page, so the best outcome is kSent, not kAccepted; Delivered
  // counts both.
  if (report.keyed_in) return Verdict(Outcome::kSent, Cause::kNone, "");
  return Verdict(Outcome::kNotSent, report.stop, "");
}

PageVerdict CallVerdict(const CallReport& report) {
  switch (report.answer) {
    case CallReport::Answer::kTaken: return Verdict(Outcome::kAccepted, Cause::kNone, "");
    case CallReport::Answer::kRefused:
      // A refusal with no cause of its own is put down to the server's words; a cause in the
      // report, such as kLogonRefused, is kept.
      return Verdict(Outcome::kRefusedPermanent, report.stop == Cause::kNone ? Cause::kServerWords : report.stop,
                     report.command, report.words);
    case CallReport::Answer::kNone: break;
  }
  return Verdict(Outcome::kNotSent, report.stop, report.command, report.words);
}

// Upper-cases only a to z, whatever the locale: "snpp", "1001" and "2/3" give "SNPP 1001 2/3". The
// pager ID and the part stay as typed.
std::string PageName(const std::string& route, const std::string& pager_id, const std::string& part) {
  std::string name = route;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  name += " " + pager_id;
  if (!part.empty()) name += " " + part;
  return name;
}

std::string PageName(const PageResult& page) { return PageName(page.route, page.pager_id, page.part); }

std::string OutcomeLogText(const PageVerdict& verdict) {
  std::string text = OutcomeWords(verdict.outcome);
  const std::string reason = ReasonWords(verdict);
  if (!reason.empty()) text += " (" + reason + ")";
  return text;
}

namespace {

// The causes whose words are what a server or a terminal sent.
bool WordsFromTheWire(const PageVerdict& verdict) {
  // `words_are_text` marks words that need no conversion, so they stay in the plugin's own text
  // whatever the cause.
  if (verdict.words_are_text || verdict.words.empty()) return false;
  return verdict.cause == Cause::kServerWords || verdict.cause == Cause::kUnclearReply ||
         verdict.cause == Cause::kLogonRefused;
}

// Stands in for the words while the text around them is made; no text of
// the plugin's own holds it.
constexpr char kWordsMark[] = "\x1f";

}  // namespace

// Splits the line around the foreign words so that they can be converted apart from the rest. A
// permanent refusal of "PAGE" for pager 1001 gives "Result for 1001: refused for good (PAGE: ",
// the server's words, and ")".
ResultLogPieces ResultLogLine(const PageResult& page) {
  // Nothing typed may start a line of its own in the log.
  std::string text = "Result for " + OneLine(page.pager_id);
  if (!page.part.empty()) text += " " + OneLine(page.part);
  text += ": ";
  // With nothing foreign in it, the whole line goes into the first piece and `words` stays empty.
  if (!WordsFromTheWire(page.verdict)) return {text + OneLine(OutcomeLogText(page.verdict)), std::nullopt, ""};
  PageVerdict marked = page.verdict;
  marked.words = kWordsMark;
  const std::string around = OneLine(OutcomeLogText(marked));
  // The mark must come through: a cause added to WordsFromTheWire also has to print
  // `verdict.words` in ReasonWords. The mark is one byte, so the rest starts at `at + 1`.
  const std::size_t at = around.find(kWordsMark);
  return {text + around.substr(0, at), page.verdict.words, around.substr(at + 1)};
}

std::string ResultLogText(const PageResult& page) {
  // The server's words reach the text as every reply reaches the log of
  // code page 866.
  const ResultLogPieces pieces = ResultLogLine(page);
  if (!pieces.words) return pieces.before;
  // Only the middle piece is converted. SendLogText() hands the log so far to the conversion, so
  // this line depends on what was logged before it.
  return pieces.before + ServerWordsForLog(*pieces.words, SendLogText()) + pieces.after;
}

}  // namespace velqo
