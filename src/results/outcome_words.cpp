/*
 * Turns outcomes and causes into fixed words and back, through one table for each of the two
 * enums. Writing and reading search the same rows, so a word written by OutcomeWord or CauseWord
 * comes back as the same value through OutcomeOfWord or CauseOfWord. Two templates do the
 * searching for both tables, and the four public functions only pick the table. The tables are
 * constants, so the calls may come in any order.
 */
#include "results/outcome_words.h"

#include <array>
#include <cstddef>
#include <utility>

namespace velqo {
namespace {

// Each word stands in one row only, so that reading it back gives one outcome: kRefusedTemporary
// and "refused-temporary" lead to each other.
constexpr std::array<std::pair<Outcome, const char*>, 6> kOutcomes = {{{Outcome::kAccepted, "accepted"},
                                                                      {Outcome::kSent, "sent"},
                                                                      {Outcome::kRefusedTemporary, "refused-temporary"},
                                                                      {Outcome::kRefusedPermanent, "refused-permanent"},
                                                                      {Outcome::kNotSent, "not-sent"},
                                                                      {Outcome::kUnknown, "unknown"}}};
// The size, 27, must grow with each row added. A size larger than the rows would fill the rest
// with kNone and a null pointer, which ValueOf would then compare as text. The rows need not
// follow the order of the enum, since the search goes by value: kUnresolved stands after
// kResetByServer here.
constexpr std::array<std::pair<Cause, const char*>, 27> kCauses = {{{Cause::kNone, "none"},
                                                                   {Cause::kServerWords, "server"},
                                                                   {Cause::kUnclearReply, "unclear"},
                                                                   {Cause::kConnectFailed, "no-connection"},
                                                                   {Cause::kNoReply, "no-reply"},
                                                                   {Cause::kNotWritten, "not-written"},
                                                                   {Cause::kAborted, "esc"},
                                                                   {Cause::kPortNotOpened, "port-not-opened"},
                                                                   {Cause::kPortWriteFailed, "port-write-failed"},
                                                                   {Cause::kNotANumber, "not-a-number"},
                                                                   {Cause::kDialUpFailed, "dial-up-failed"},
                                                                   {Cause::kOutboxUnwritable, "outbox-unwritable"},
                                                                   {Cause::kLineRefused, "line-refused"},
                                                                   {Cause::kPortFailed, "port-failed"},
                                                                   {Cause::kCertificateRejected, "certificate"},
                                                                   {Cause::kUnusableAddress, "unusable-address"},
                                                                   {Cause::kLogonRefused, "logon-refused"},
                                                                   {Cause::kClosedByServer, "closed"},
                                                                   {Cause::kResetByServer, "reset"},
                                                                   {Cause::kUnresolved, "unresolved"},
                                                                   {Cause::kRunEnded, "run-ended"},
                                                                   {Cause::kReplyTooLong, "reply-too-long"},
                                                                   {Cause::kUnasked, "unasked"},
                                                                   {Cause::kStopped, "stopped"},
                                                                   {Cause::kTlsFailed, "no-tls"},
                                                                   {Cause::kServerUntrusted, "server-untrusted"},
                                                                   {Cause::kLoginWithheld, "login-withheld"}}};

// A value without a row gives "", and no compiler error tells of it, so a new enumerator needs its
// row in the table.
template <typename T, std::size_t N>
std::string WordOf(const std::array<std::pair<T, const char*>, N>& words, T value) {
  for (const auto& [known, word] : words) {
    if (known == value) return word;
  }
  return "";
}

// The whole word must match, case included: among the causes "esc" gives kAborted, while "Esc" or
// "es" gives nothing.
template <typename T, std::size_t N>
std::optional<T> ValueOf(const std::array<std::pair<T, const char*>, N>& words, std::string_view word) {
  for (const auto& [known, text] : words) {
    if (word == text) return known;
  }
  return std::nullopt;
}

}  // namespace

std::string OutcomeWord(Outcome outcome) { return WordOf(kOutcomes, outcome); }
std::string CauseWord(Cause cause) { return WordOf(kCauses, cause); }
std::optional<Outcome> OutcomeOfWord(std::string_view word) { return ValueOf(kOutcomes, word); }
// The word "none" gives Cause::kNone, which is a value, while an unknown word gives no value at
// all; callers must keep the two apart.
std::optional<Cause> CauseOfWord(std::string_view word) { return ValueOf(kCauses, word); }

}  // namespace velqo
