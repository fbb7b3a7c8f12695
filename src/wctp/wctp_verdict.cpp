/*
 * Maps the end of one exchange to a verdict for the results and to one line of text for people.
 * WctpVerdict decides in a fixed order: an HTTP status other than 200 first, then the page
 * outcome, and for a page not sent the HTTP outcome that tells why. WctpAnswerText goes by the
 * HTTP outcome, and lends its words to the verdicts on a bad status and on an unclear reply. No
 * state is kept between calls.
 */
#include "wctp/wctp_verdict.h"

#include "wctp/wctp_answer.h"

namespace velqo {
namespace {

using platform::HttpOutcome;

// The words kept with a verdict stay one line of a sensible length.
constexpr std::size_t kMaxWords = 200;
// What a body that holds no WCTP answer shows of itself.
constexpr std::size_t kBodySample = 60;

std::string Cut(std::string text, std::size_t limit) {
  // The test is needed because resize would pad a shorter text with zero bytes. The limit counts
  // bytes: 200 keeps bytes 0 to 199.
  if (text.size() > limit) text.resize(limit);
  return text;
}

// "403 Invalid recipientID": the code, then the carrier's words if any.
std::string CodeAndWords(const WctpAnswer& answer) {
  const std::string words = CarrierWords(answer);
  return std::to_string(answer.code) + (words.empty() ? std::string() : " " + words);
}

bool Readable(const WctpAnswer& answer) { return answer.kind != WctpAnswerKind::kUnreadable; }

// The HTTP library's words of an exchange that ended without an answer.
std::string Detail(const WctpResult& result) { return Cut(Cp866Line(result.exchange.detail), kMaxWords); }

PageVerdict Verdict(Outcome outcome, Cause cause, const std::string& command, std::string words) {
  // A carrier's words come from its document, already in the plugin's text.
  return PageVerdict{outcome, cause, command, Cut(std::move(words), kMaxWords), true};
}

}  // namespace

bool WctpAnswered(const WctpResult& result) { return result.exchange.outcome == HttpOutcome::kAnswered; }

PageVerdict WctpVerdict(const WctpResult& result, const std::string& command) {
  const HttpOutcome http = result.exchange.outcome;
  // Has to come before the switch: with a status such as 500 the page outcome is not consulted,
  // and the words are just "HTTP 500".
  if (http == HttpOutcome::kAnswered && result.exchange.status != 200) {
    return Verdict(Outcome::kNotSent, Cause::kServerWords, command, WctpAnswerText(result));
  }
  switch (result.outcome) {
    case PageOutcome::kAccepted:
      return Verdict(Outcome::kAccepted, Cause::kNone, command, CodeAndWords(result.answer));
    case PageOutcome::kRefused:
      return Verdict(Outcome::kRefusedPermanent, Cause::kServerWords, command, CodeAndWords(result.answer));
    case PageOutcome::kUnknown:
      // An unknown fate has two causes: no answer came, and the HTTP library's words explain it,
      // or an HTTP 200 came whose content settles nothing, and its own words are kept.
      if (http != HttpOutcome::kAnswered) return Verdict(Outcome::kUnknown, Cause::kNoReply, command, Detail(result));
      return Verdict(Outcome::kUnknown, Cause::kUnclearReply, command, WctpAnswerText(result));
    case PageOutcome::kNotSent:
      break;
  }
  switch (http) {
    case HttpOutcome::kAnswered:  // a failure from 600 up: the carrier's own trouble
      return Verdict(Outcome::kNotSent, Cause::kServerWords, command, CodeAndWords(result.answer));
    case HttpOutcome::kCertificateRejected:
      return Verdict(Outcome::kNotSent, Cause::kCertificateRejected, command, Detail(result));
    case HttpOutcome::kUnusable:
      return Verdict(Outcome::kNotSent, Cause::kUnusableAddress, command, Detail(result));
    case HttpOutcome::kUnresolved:
      return Verdict(Outcome::kNotSent, Cause::kUnresolved, command, Detail(result));
    case HttpOutcome::kHeldBack:
      return Verdict(Outcome::kNotSent, Cause::kOutboxUnwritable, "", "");
    default:
      // Takes the failed connection and the time-out before sending. An outcome added to
      // HttpOutcome without a case of its own would end here too.
      return Verdict(Outcome::kNotSent, Cause::kConnectFailed, command, Detail(result));
  }
}

std::string WctpAnswerText(const WctpResult& result) {
  const platform::HttpResult& exchange = result.exchange;
  const std::string detail = Detail(result);
  switch (exchange.outcome) {
    case HttpOutcome::kAnswered:
      if (exchange.status != 200) return "HTTP " + std::to_string(exchange.status);
      if (Readable(result.answer)) return CodeAndWords(result.answer);
      // The whole body is converted before the cut, so the 60 bytes are counted in the converted
      // line.
      return "HTTP 200 without a WCTP answer: " + Cut(Cp866Line(exchange.body), kBodySample);
    case HttpOutcome::kUnusable: return "URL or certificates file unusable: " + detail;
    case HttpOutcome::kHeldBack: return "Not sent, the outbox could not note it: " + detail;
    case HttpOutcome::kUnresolved: return "Cannot resolve the server's name: " + detail;
    case HttpOutcome::kConnectFailed: return "No connection: " + detail;
    case HttpOutcome::kTimedOutBeforeSending: return "Timed out before sending: " + detail;
    case HttpOutcome::kCertificateRejected: return "Certificate not trusted, nothing sent: " + detail;
    case HttpOutcome::kLostAfterSending: return "Connection lost after sending: " + detail;
    case HttpOutcome::kNoAnswer: return "No answer in time after sending: " + detail;
  }
  // Reached only by an outcome that has no case above; leaving out a default lets a compiler warn
  // about such a gap.
  return detail;
}

}  // namespace velqo
