/*
 * Chooses the rule that delivers a page and builds the command words for its route. The tables
 * list, for each route, which configuration keys it accepts and which one-line options they
 * become; RouteValues and KnownRoute look them up by verb. RuleFor walks the rules in order and
 * asks each whether it serves the id, and SendWords turns the chosen rule, the ids and the text
 * into arguments. Nothing here changes after start, so calls share no mutable state.
 */
#include "routing.h"

#include <fnmatch.h>

#include <array>

namespace velqo::gateway {
namespace {

using K = ValueKind;

// The options that the one-line sends of the routes take, as a rule of the
// configuration names them. The pager ids and the message are the page's,
// and a password is never among them: the route reads it from the sealed
// settings. There is no ping: the gateway's pages go from its outbox, whose
// runs dial up for a page sent with dial-up but ping nothing.
const std::vector<RouteValue> kSnpp{
    {"server", "--server", K::kText},       {"port", "--port", K::kNumber, 1, 65535},
    {"login", "--login", K::kText},         {"timeout", "--timeout", K::kNumber},
    {"wait", "--wait", K::kNumber, 1, 3600},         {"queue", "--queue", K::kFlag},
    {"cut", "--cut", K::kNumber},           {"last_first", "--last-first", K::kFlag},
    {"repeats", "--repeats", K::kNumber},   {"hold", "--hold", K::kText},
    {"coverage", "--coverage", K::kNumber}, {"subject", "--subject", K::kText},
    {"caller_id", "--caller-id", K::kText}, {"preamble", "--preamble", K::kText},
    {"sign", "--sign", K::kText},           {"code_page", "--code-page", K::kText, 0, 0, "1251|koi8|iso|none"},
    {"dial_up", "--dial-up", K::kFlag},
};
// A number without a range of its own gets RouteValue's 0 to 2147483647. The two zeros before a
// list of words only fill the range's places, so that the list lands in `words`.
const std::vector<RouteValue> kSmtp{
    {"server", "--server", K::kText},
    {"gateway", "--gateway", K::kText},
    {"from", "--from", K::kText},
    {"mode", "--mode", K::kNumber, 1, 3},
    {"port", "--port", K::kNumber, 1, 65535},
    {"timeout", "--timeout", K::kNumber},
    {"wait", "--wait", K::kNumber, 1, 3600},
    {"cut", "--cut", K::kNumber},
    {"last_first", "--last-first", K::kFlag},
    {"hold", "--hold", K::kText},
    {"preamble", "--preamble", K::kText},
    {"sign", "--sign", K::kText},
    {"code_page", "--code-page", K::kText, 0, 0, "1251|koi8|iso|none"},
    {"dial_up", "--dial-up", K::kFlag},
};
const std::vector<RouteValue> kDtmf{
    {"phone", "--phone", K::kText}, {"com", "--com", K::kNumber, 1, 255}, {"pulse", "--pulse", K::kFlag},
    {"tone", "--tone", K::kFlag},   {"init", "--init", K::kText},
};
const std::vector<RouteValue> kTap{
    {"phone", "--phone", K::kText},     {"com", "--com", K::kNumber, 1, 255}, {"pulse", "--pulse", K::kFlag},
    {"tone", "--tone", K::kFlag},       {"init", "--init", K::kText}, {"speed", "--speed", K::kNumber},
    {"framing", "--framing", K::kText}, {"cut", "--cut", K::kNumber}, {"last_first", "--last-first", K::kFlag},
};
const std::vector<RouteValue> kWctp{
    {"url", "--url", K::kText},
    {"from", "--from", K::kText},
    {"ca_file", "--ca-file", K::kText},
    {"cut", "--cut", K::kNumber},
    {"last_first", "--last-first", K::kFlag},
    {"connect_timeout", "--connect-timeout", K::kNumber, 1, 3600},
    {"answer_timeout", "--answer-timeout", K::kNumber, 1, 3600},
    {"transient", "--transient", K::kFlag},
    {"dtd", "--dtd", K::kText, 0, 0, "1.1|1.2|1.3"},
    {"doctype", "--doctype", K::kFlag},
    {"dial_up", "--dial-up", K::kFlag},
};
// Stands for an unknown route. KnownRoute compares its address, so RouteValues must return this
// very object and not another empty vector.
const std::vector<RouteValue> kNone;

struct Route {
  std::string_view verb;
  const std::vector<RouteValue>* values;
};
// A new route needs its table above and its line here; without the line its verb counts as
// unknown.
const std::array<Route, 5> kRoutes{{
    {"snpp", &kSnpp},
    {"smtp", &kSmtp},
    {"dtmf", &kDtmf},
    {"tap", &kTap},
    {"wctp", &kWctp},
}};

}  // namespace

// One match of any sort is enough, and an empty id is served by no rule, even one with the pattern
// `*`.
bool RouteRule::Serves(std::string_view pager_id) const {
  if (pager_id.empty()) return false;
  for (const std::string& id : ids) {
    if (id == pager_id) return true;
  }
  for (const std::string& prefix : prefixes) {
    // substr stops at the id's end, so an id shorter than the prefix cannot match: "10" fails
    // "100", while "1001" passes.
    if (pager_id.substr(0, prefix.size()) == prefix) return true;
  }
  // fnmatch needs a string that ends in a zero, which a string_view does not promise. FNM_NOESCAPE
  // makes a backslash in a pattern an ordinary character.
  const std::string id(pager_id);
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), id.c_str(), FNM_NOESCAPE) == 0) return true;
  }
  return false;
}

// The order of the rules decides, not how closely they fit: a prefix "10" in rule 1 takes "1001"
// even if rule 2 names that id exactly. The pointer leads into `rules` and lasts only as long as
// that vector is unchanged.
const RouteRule* RuleFor(const std::vector<RouteRule>& rules, std::string_view pager_id, std::string_view route) {
  for (const RouteRule& rule : rules) {
    if ((route.empty() || rule.route == route) && rule.Serves(pager_id)) return &rule;
  }
  return nullptr;
}

bool KnownRoute(std::string_view route) { return &RouteValues(route) != &kNone; }

const std::vector<RouteValue>& RouteValues(std::string_view route) {
  for (const Route& known : kRoutes) {
    if (known.verb == route) return *known.values;
  }
  return kNone;
}

bool UsablePagerId(std::string_view pager_id) {
  if (pager_id.empty() || pager_id.size() > 128) return false;
  for (char c : pager_id) {
    // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fall
    // below the blank, as positive ones above the tilde.
    if (c <= ' ' || c > '~' || c == ',') return false;
  }
  return true;
}

// A snpp rule with {"--server", "pager.example"} and {"--queue", ""}, ids 1001 and 1002 and the
// text "-hi" gives: snpp, --server=pager.example, --queue, --to=1001,1002, --, -hi. Each is one
// word, so blanks in a value or the text need no quoting.
std::vector<std::string> SendWords(const RouteRule& rule, const std::vector<std::string>& pager_ids,
                                   const std::vector<std::pair<std::string, std::string>>& page_options,
                                   std::string_view text) {
  std::vector<std::string> words{rule.route};
  auto add = [&](const std::pair<std::string, std::string>& option) {
    words.push_back(option.second.empty() ? option.first : option.first + "=" + option.second);
  };
  for (const auto& option : rule.options) add(option);
  // The page's options follow the rule's and replace none: an option given by both appears twice,
  // the page's last.
  for (const auto& option : page_options) add(option);
  std::string ids;
  for (const std::string& id : pager_ids) ids += (ids.empty() ? "" : ",") + id;
  words.push_back("--to=" + ids);
  // After "--" a message that starts with a dash is still the message.
  words.push_back("--");
  words.emplace_back(text);
  return words;
}

}  // namespace velqo::gateway
