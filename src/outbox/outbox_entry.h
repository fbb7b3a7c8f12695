// One page that waits in the outbox, and the text of its file. Pure.
//
// The file is text in lines ending with LF. The first line names the format
// and its version, the last is "end", and between them every line is
// NAME=VALUE, each name at most once:
//
//     velqo-outbox 2
//     route=snpp              the route's verb
//     pager=1002              the pager id
//     part=2/3                the page's place in its send (none for a page of its own)
//     created=1700000000      when it was first sent, in seconds since 1970 (UTC)
//     tries=1                 how often it was sent
//     due=1700000060          when it is to be sent again
//     state=waiting           waiting, unknown (it may have arrived) or in-flight
//     flight=.flight-89ab...  with in-flight: the record of the run that sends it
//     outcome=refused-temporary   what became of the last try, and why:
//     cause=server                outcome, cause, command and the server's words
//     command=PAGE
//     words=450 Try again later
//     value.host=pager.example    the route's values, as the route names them
//     sealed.password=5651...     a secret value, sealed for the user, in hex
//     key=3f9c0a...           the tag of the key that sealed them, when the protection names one
//     end
//
// In a VALUE every byte outside printable ASCII, and the backslash, is
// written \xNN (two hex digits), so any bytes fit on their line. A file that
// does not follow this (a damaged or truncated one) is refused, and so is one
// of a newer version, which this build cannot know. An entry with neither
// flight nor key is written as version 1, which had neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "results/delivery.h"
#include "results/page_values.h"

namespace velqo {

inline constexpr int kOutboxFormatVersion = 2;

enum class EntryState {
  kWaiting,   // to be sent again when due
  kUnknown,   // it may have arrived: sent again only when the user asks
  kInFlight,  // a first send is sending it: what became of it is in the record of that run
};

struct OutboxEntry {
  std::string route;
  std::string pager_id;
  std::string part;
  int64_t created = 0;
  int tries = 0;
  int64_t due = 0;
  EntryState state = EntryState::kWaiting;
  PageVerdict last;    // what became of the last try
  PageValues values;   // a secret value's text is its sealed bytes
  std::string flight;  // in flight: the file of the record of the run that sends it
  std::string key_tag;  // the tag of the key that sealed its secret values; "" when none is known
};

std::string EncodeEntry(const OutboxEntry& entry);

enum class EntryProblem { kNone, kDamaged, kNewer };

// The entry of a file's text; nothing, with the problem, when it is no entry
// of this version.
std::optional<OutboxEntry> DecodeEntry(const std::string& text, EntryProblem* problem);

// The word of a state in the file and in listings.
std::string StateWord(EntryState state);

}  // namespace velqo
