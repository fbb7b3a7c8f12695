// Which route delivers a page for a pager id: the rules of the gateway's
// configuration, tried in their order. A rule serves ids given exactly, by
// prefix, or by a pattern (`*` any run of characters, `?` one), and names
// the route and its values as the route's one-line send takes them. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqo::gateway {

struct RouteRule {
  int number = 0;  // the rule's place in the file, from 1, for messages
  std::vector<std::string> ids;
  std::vector<std::string> prefixes;
  std::vector<std::string> patterns;
  std::string route;  // the route's verb: snpp, smtp, dtmf, tap, wctp
  // The route's one-line options, in order: {"--server", "pager.example"},
  // a flag with an empty value: {"--queue", ""}.
  std::vector<std::pair<std::string, std::string>> options;

  bool Serves(std::string_view pager_id) const;
};

// The first rule that serves the id (and is of `route`, when one is asked
// for); null when none does.
const RouteRule* RuleFor(const std::vector<RouteRule>& rules, std::string_view pager_id, std::string_view route = {});

// The verbs of the routes the gateway knows.
bool KnownRoute(std::string_view route);

// How a value of a rule is given to its route's one-line send.
enum class ValueKind { kText, kNumber, kFlag };
struct RouteValue {
  const char* key;     // the name in the configuration
  const char* option;  // the one-line option
  ValueKind kind;
  // What the route takes, so that --check can say so: a number's range, a
  // text's words ("1.1|1.2|1.3"; null for any text).
  long lowest = 0;
  long highest = 2147483647;
  const char* words = nullptr;
};
// The values a rule of `route` may give; empty for a route the gateway does
// not know.
const std::vector<RouteValue>& RouteValues(std::string_view route);

// A pager id that the gateway takes: 1 to 128 bytes of printable ASCII
// without blanks or commas (the one-line send separates ids by commas).
bool UsablePagerId(std::string_view pager_id);

// The words of the one-line send of one message to ids of one rule: the
// verb, the rule's options, the page's own options (subject and the like),
// the ids and the text. An option with an empty value is a flag.
std::vector<std::string> SendWords(const RouteRule& rule, const std::vector<std::string>& pager_ids,
                                   const std::vector<std::pair<std::string, std::string>>& page_options,
                                   std::string_view text);

}  // namespace velqo::gateway
