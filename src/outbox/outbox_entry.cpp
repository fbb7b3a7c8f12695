#include "outbox/outbox_entry.h"

#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "results/outcome_words.h"
#include "text/escaped_text.h"
#include "text/hex_digit.h"

namespace velqo {
namespace {

constexpr char kMagic[] = "velqo-outbox ";
constexpr char kEnd[] = "end";
constexpr char kValuePrefix[] = "value.";
constexpr char kSealedPrefix[] = "sealed.";
constexpr char kHex[] = "0123456789abcdef";

constexpr std::array<std::pair<EntryState, const char*>, 3> kStates = {{
    {EntryState::kWaiting, "waiting"}, {EntryState::kUnknown, "unknown"}, {EntryState::kInFlight, "in-flight"}}};
template <typename T, std::size_t N>
const char* WordOf(const std::array<std::pair<T, const char*>, N>& words, T value) {
  for (const auto& [known, word] : words) {
    if (known == value) return word;
  }
  return "";
}

template <typename T, std::size_t N>
std::optional<T> ValueOf(const std::array<std::pair<T, const char*>, N>& words, std::string_view word) {
  for (const auto& [known, text] : words) {
    if (word == text) return known;
  }
  return std::nullopt;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// A plain decimal number from 0 to `most`.
std::optional<int64_t> Number(std::string_view text, int64_t most) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (number > (most - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

bool ValueName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void Line(std::string* out, const std::string& name, const std::string& value) {
  *out += name + "=" + value + "\n";
}

// The lines of a text that ends with a line end; nothing otherwise.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The version named by the first line; nothing when it names none.
std::optional<int64_t> Version(std::string_view first) {
  const std::string_view magic = kMagic;
  if (first.substr(0, magic.size()) != magic) return std::nullopt;
  return Number(first.substr(magic.size()), 1000000);
}

// Reads one NAME=VALUE line into the entry; false when it has no place there.
bool Take(std::string_view name, std::string_view raw, OutboxEntry* entry) {
  const std::string_view value_prefix = kValuePrefix, sealed_prefix = kSealedPrefix;
  if (name.substr(0, sealed_prefix.size()) == sealed_prefix) {
    const std::optional<std::string> bytes = FromHex(raw);
    if (!ValueName(name.substr(sealed_prefix.size())) || !bytes) return false;
    entry->values.Put(std::string(name.substr(sealed_prefix.size())), *bytes, true);
    return true;
  }
  const std::optional<std::string> text = UnescapedText(raw);
  if (!text) return false;
  if (name.substr(0, value_prefix.size()) == value_prefix) {
    if (!ValueName(name.substr(value_prefix.size()))) return false;
    entry->values.Put(std::string(name.substr(value_prefix.size())), *text);
    return true;
  }
  const std::pair<const char*, std::string*> texts[] = {{"route", &entry->route},
                                                         {"pager", &entry->pager_id},
                                                         {"part", &entry->part},
                                                         {"flight", &entry->flight},
                                                         {"key", &entry->key_tag},
                                                         {"command", &entry->last.command},
                                                         {"words", &entry->last.words}};
  for (const auto& [known, member] : texts) {
    if (name == known) {
      *member = *text;
      return true;
    }
  }
  if (name == "created" || name == "due") {
    const std::optional<int64_t> seconds = Number(*text, INT64_MAX / 2);
    if (!seconds) return false;
    (name == "created" ? entry->created : entry->due) = *seconds;
    return true;
  }
  if (name == "tries") {
    const std::optional<int64_t> tries = Number(*text, 1000000);
    if (!tries) return false;
    entry->tries = static_cast<int>(*tries);
    return true;
  }
  if (name == "state") {
    const std::optional<EntryState> state = ValueOf(kStates, *text);
    if (!state) return false;
    entry->state = *state;
    return true;
  }
  if (name == "outcome") {
    const std::optional<Outcome> outcome = OutcomeOfWord(*text);
    if (!outcome) return false;
    entry->last.outcome = *outcome;
    return true;
  }
  if (name == "cause") {
    const std::optional<Cause> cause = CauseOfWord(*text);
    if (!cause) return false;
    entry->last.cause = *cause;
    return true;
  }
  return false;
}

}  // namespace

std::string StateWord(EntryState state) { return WordOf(kStates, state); }

std::string EncodeEntry(const OutboxEntry& entry) {
  // An entry that needs nothing of version 2 is written as version 1, which
  // earlier builds read.
  std::string out = kMagic;
  out += std::to_string(entry.flight.empty() && entry.key_tag.empty() ? 1 : kOutboxFormatVersion);
  out += '\n';
  Line(&out, "route", EscapedText(entry.route));
  Line(&out, "pager", EscapedText(entry.pager_id));
  if (!entry.part.empty()) Line(&out, "part", EscapedText(entry.part));
  Line(&out, "created", std::to_string(entry.created));
  Line(&out, "tries", std::to_string(entry.tries));
  Line(&out, "due", std::to_string(entry.due));
  Line(&out, "state", StateWord(entry.state));
  Line(&out, "outcome", OutcomeWord(entry.last.outcome));
  Line(&out, "cause", CauseWord(entry.last.cause));
  if (!entry.last.command.empty()) Line(&out, "command", EscapedText(entry.last.command));
  if (!entry.last.words.empty()) Line(&out, "words", EscapedText(entry.last.words));
  if (!entry.flight.empty()) Line(&out, "flight", EscapedText(entry.flight));
  for (const PageValue& value : entry.values.all()) {
    if (value.secret) {
      Line(&out, kSealedPrefix + value.name, Hex(value.text));
    } else {
      Line(&out, kValuePrefix + value.name, EscapedText(value.text));
    }
  }
  if (!entry.key_tag.empty()) Line(&out, "key", EscapedText(entry.key_tag));
  return out + kEnd + "\n";
}

std::optional<OutboxEntry> DecodeEntry(const std::string& text, EntryProblem* problem) {
  *problem = EntryProblem::kDamaged;
  const std::optional<std::vector<std::string_view>> lines = Lines(text);
  if (!lines) return std::nullopt;
  const std::optional<int64_t> version = Version(lines->front());
  if (version && *version > kOutboxFormatVersion) *problem = EntryProblem::kNewer;
  if (!version || *version < 1 || *version > kOutboxFormatVersion) return std::nullopt;
  if (lines->size() < 2 || lines->back() != kEnd) return std::nullopt;

  OutboxEntry entry;
  std::set<std::string_view> seen;
  for (std::size_t i = 1; i + 1 < lines->size(); ++i) {
    const std::string_view line = (*lines)[i];
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, equals);
    if (!seen.insert(name).second || !Take(name, line.substr(equals + 1), &entry)) return std::nullopt;
  }
  for (const char* required : {"route", "pager", "created", "tries", "due", "state"}) {
    if (seen.count(required) == 0) return std::nullopt;
  }
  if (entry.route.empty()) return std::nullopt;
  *problem = EntryProblem::kNone;
  return entry;
}

}  // namespace velqo
