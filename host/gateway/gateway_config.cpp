/*
 * Reads the gateway's TOML configuration, checks it and gives it back whole or not at all.
 * ParseConfig sets the defaults, parses the text and walks the tables through Reader, whose
 * methods overwrite a setting only when its value is good and otherwise add a problem with its
 * line. Reading goes on after a problem, so one run reports as many as it can; only a syntax error
 * ends it at once. All results gather in Reader's `config`, which is returned only if no problem
 * was added.
 */
#include "gateway_config.h"

#include <toml++/toml.h>

#include <set>

#include "alert_text.h"

namespace velqo::gateway {
namespace {

class Reader {
 public:
  // `problems` is the caller's list and is only appended to; it must outlive the reader.
  Reader(std::string source, std::vector<std::string>* problems) : source_(std::move(source)), problems_(problems) {}

  void Problem(const toml::source_region& where, const std::string& what) {
    problems_->push_back(source_ + ":" + std::to_string(where.begin.line) + ": " + what);
  }
  void Problem(const std::string& what) { problems_->push_back(source_ + ": " + what); }

  // Every key of `table` must be one of `known`.
  void OnlyKnown(const toml::table& table, const std::string& where, std::initializer_list<std::string_view> known) {
    for (const auto& [key, node] : table) {
      bool found = false;
      // TOML would accept a misspelt key silently, and its default would then stay in force
      // unnoticed.
      for (std::string_view name : known) found = found || key.str() == name;
      if (!found) Problem(node.source(), "unknown setting \"" + std::string(key.str()) + "\" in " + where);
    }
  }

  // Null means either absent or not a table; only the second is a problem, so callers simply skip
  // the section on null.
  const toml::table* Table(const toml::table& root, std::string_view name) {
    const toml::node* node = root.get(name);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
      Problem(node->source(), "[" + std::string(name) + "] must be a table");
      return nullptr;
    }
    return node->as_table();
  }

  void Bool(const toml::table& table, std::string_view key, bool* out) {
    const toml::node* node = table.get(key);
    // An absent key leaves `*out` as it is, which is how defaults survive. A wrong type leaves it
    // too, but adds a problem.
    if (node == nullptr) return;
    if (!node->is_boolean()) {
      Problem(node->source(), std::string(key) + " must be true or false");
      return;
    }
    *out = node->as_boolean()->get();
  }

  void Text(const toml::table& table, std::string_view key, std::string* out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    if (!node->is_string()) {
      Problem(node->source(), std::string(key) + " must be a text in quotes");
      return;
    }
    *out = node->as_string()->get();
  }

  template <typename Number>
  void Whole(const toml::table& table, std::string_view key, Number* out, int64_t lowest, int64_t highest) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    // The range is checked on the 64-bit value, before the cast to Number could cut it. Both ends
    // are allowed.
    if (!node->is_integer() || node->as_integer()->get() < lowest || node->as_integer()->get() > highest) {
      Problem(node->source(), std::string(key) + " must be a whole number from " + std::to_string(lowest) + " to " +
                                  std::to_string(highest));
      return;
    }
    *out = static_cast<Number>(node->as_integer()->get());
  }

  // A listener: "ADDRESS:PORT", or false for none.
  void Listen(const toml::table& table, std::optional<ListenAddress>* out) {
    const toml::node* node = table.get("listen");
    if (node == nullptr) return;
    // false switches the listener off, while an absent key keeps its default. true is not accepted
    // and falls through to the problem below.
    if (node->is_boolean() && !node->as_boolean()->get()) {
      out->reset();
      return;
    }
    if (!node->is_string()) {
      Problem(node->source(), "listen must be \"ADDRESS:PORT\" or false");
      return;
    }
    std::string why;
    const std::optional<ListenAddress> address = ParseListenAddress(node->as_string()->get(), &why);
    if (!address) {
      Problem(node->source(), "listen: " + why);
      return;
    }
    *out = address;
  }

  // A text or a list of texts.
  std::vector<std::string> Texts(const toml::table& table, std::string_view key) {
    // A single text becomes a list of one, so ids = "100" and ids = ["100"] mean the same.
    std::vector<std::string> texts;
    const toml::node* node = table.get(key);
    if (node == nullptr) return texts;
    if (node->is_string()) {
      texts.push_back(node->as_string()->get());
    } else if (node->is_array()) {
      for (const toml::node& item : *node->as_array()) {
        if (!item.is_string()) {
          Problem(item.source(), std::string(key) + " must hold texts in quotes");
          // Skipping the bad item lets the rest of the list be checked as well.
          continue;
        }
        texts.push_back(item.as_string()->get());
      }
    } else {
      Problem(node->source(), std::string(key) + " must be a text or a list of texts");
    }
    for (const std::string& text : texts) {
      // Applies to prefixes and patterns too, since all three are read through here. An empty
      // prefix is refused by the same test.
      if (text.empty() || text.find_first_of(" ,\t\r\n") != std::string::npos) {
        Problem(node->source(),
                std::string(key) + ": \"" + text + "\" is no pager id (empty, or with a blank or comma)");
      }
    }
    return texts;
  }

  // Turns one [[rule]] table into a RouteRule. `number` is its place in the file, counted from 1,
  // and names it in messages. Without a usable route the rest cannot be checked, as the keys
  // allowed depend on the route, so the method returns early and adds no rule.
  void Rule(const toml::table& table, int number) {
    RouteRule rule;
    rule.number = number;
    rule.ids = Texts(table, "ids");
    rule.prefixes = Texts(table, "prefix");
    rule.patterns = Texts(table, "pattern");
    const std::string where = "rule " + std::to_string(number);
    // One of the three is enough; a rule may also combine them.
    if (rule.ids.empty() && rule.prefixes.empty() && rule.patterns.empty()) {
      Problem(table.source(), where + " serves no pager id: give ids, prefix or pattern");
    }
    Text(table, "route", &rule.route);
    if (rule.route.empty()) {
      Problem(table.source(), where + " names no route (route = \"snpp\", \"smtp\", \"dtmf\", \"tap\" or \"wctp\")");
      return;
    }
    if (!KnownRoute(rule.route)) {
      // The key is certain to exist here: `rule.route` could only be filled from it.
      Problem(table.get("route")->source(),
              where + ": \"" + rule.route + "\" is no route (snpp, smtp, dtmf, tap or wctp)");
      return;
    }
    const std::vector<RouteValue>& values = RouteValues(rule.route);
    for (const auto& [key, node] : table) {
      const std::string name(key.str());
      if (name == "ids" || name == "prefix" || name == "pattern" || name == "route") continue;
      // Comes before the test for unknown keys, so that "password" gets the advice about sealed
      // settings and not just "takes no". "pass", "secret" and "security" match anywhere in a key,
      // "token" only as the whole key.
      if (name.find("pass") != std::string::npos || name.find("secret") != std::string::npos ||
          name.find("security") != std::string::npos || name == "token") {
        Problem(node.source(), where + ": \"" + name +
                                   "\": secrets are never read from this file; the route takes them from the sealed "
                                   "settings (velqo --configure)");
        // Leaves the unknown-key test out, so one key does not add two problems.
        continue;
      }
      bool known = false;
      for (const RouteValue& value : values) known = known || name == value.key;
      if (!known) Problem(node.source(), where + ": the " + rule.route + " route takes no \"" + name + "\"");
    }
    // In the order of the route's own table, whatever the file's order.
    for (const RouteValue& value : values) {
      const toml::node* node = table.get(value.key);
      if (node == nullptr) continue;
      const std::string name = value.key;
      switch (value.kind) {
        case ValueKind::kText:
          // Where a value has a fixed list of words, both sides are wrapped in bars so that only a
          // whole word matches: with the words "a|bc", "b" is looked up as "|b|" and is not found
          // in "|a|bc|".
          if (!node->is_string() || node->as_string()->get().empty()) {
            Problem(node->source(), where + ": " + name + " must be a text in quotes");
          } else if (value.words != nullptr &&
                     ("|" + std::string(value.words) + "|").find("|" + node->as_string()->get() + "|") ==
                         std::string::npos) {
            Problem(node->source(), where + ": " + name + " must be one of " + value.words);
          } else {
            rule.options.emplace_back(value.option, node->as_string()->get());
          }
          break;
        case ValueKind::kNumber:
          if (!node->is_integer() || node->as_integer()->get() < value.lowest ||
              node->as_integer()->get() > value.highest) {
            // The message names the range only when the upper end is below 2147483647; the check
            // itself applies in either case.
            Problem(node->source(), where + ": " + name + " must be a whole number" +
                                        (value.highest < 2147483647 ? " from " + std::to_string(value.lowest) +
                                                                          " to " + std::to_string(value.highest)
                                                                    : ""));
          } else {
            rule.options.emplace_back(value.option, std::to_string(node->as_integer()->get()));
          }
          break;
        case ValueKind::kFlag:
          if (!node->is_boolean()) {
            Problem(node->source(), where + ": " + name + " must be true or false");
          } else if (node->as_boolean()->get()) {
            // A flag that is true becomes an option with an empty value; false adds nothing, just
            // like an absent key.
            rule.options.emplace_back(value.option, "");
          }
          break;
      }
    }
    // Added even if some of its values were refused. That does no harm, because any problem makes
    // ParseConfig drop the whole configuration.
    config.rules.push_back(std::move(rule));
  }

  GatewayConfig config;

 private:
  std::string source_;
  std::vector<std::string>* problems_;
};

}  // namespace

std::optional<GatewayConfig> ParseConfig(std::string_view text, const std::string& source,
                                         const ConfigDefaults& defaults, std::vector<std::string>* problems) {
  // The list may already hold problems from the caller, so only growth beyond this size counts as
  // a failure here.
  const std::size_t before = problems->size();
  Reader reader(source, problems);
  // A reference into the reader, so that the rules added by Rule and the settings read below land
  // in the same object.
  GatewayConfig& config = reader.config;
  // The defaults must be set before any table is read, as the readers leave untouched what the
  // file does not give. Without an [snpp] or [http] table the listener stays on 127.0.0.1.
  config.snpp = ListenAddress{"127.0.0.1", defaults.snpp_port, false};
  config.http = ListenAddress{"127.0.0.1", 8444, false};
  config.state_folder = defaults.state_folder;

  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    // There is no table to walk after a syntax error, so this one problem is all that is reported.
    reader.Problem(error.source(), std::string(error.description()));
    return std::nullopt;
  }
  reader.OnlyKnown(root, "the file", {"snpp", "http", "access", "limits", "state", "alertmanager", "rule"});

  if (const toml::table* snpp = reader.Table(root, "snpp")) {
    reader.OnlyKnown(*snpp, "[snpp]", {"listen", "plain_snpp"});
    reader.Listen(*snpp, &config.snpp);
    reader.Bool(*snpp, "plain_snpp", &config.plain_snpp);
    // Tested once both keys are read, so their order in the file does not matter. With listen =
    // false the address is empty and the test is skipped.
    if (config.snpp && !config.snpp->Loopback() && !config.plain_snpp) {
      reader.Problem(snpp->source(), "[snpp] listens on " + config.snpp->Text() +
                                         ", off loopback: SNPP travels in clear, LOGI's password too; say "
                                         "plain_snpp = true to allow it");
    }
  }
  if (const toml::table* http = reader.Table(root, "http")) {
    reader.OnlyKnown(*http, "[http]", {"listen", "certificate", "key"});
    reader.Listen(*http, &config.http);
    reader.Text(*http, "certificate", &config.certificate);
    reader.Text(*http, "key", &config.key);
    // Compares two yes-or-no answers: they differ exactly when one of the two is given without the
    // other.
    if (config.certificate.empty() != config.key.empty()) {
      reader.Problem(http->source(), "[http] needs both certificate and key for HTTPS, or neither");
    }
  }
  // Needs the address and the certificate settings together, so it follows the whole [http]
  // section. It applies only while the listener is on.
  if (config.http && !config.http->Loopback() && !config.Https()) {
    reader.Problem("[http] listens on " + config.http->Text() +
                   ", off loopback: it needs certificate and key (HTTPS), so that tokens never travel in clear");
  }
  if (const toml::table* access = reader.Table(root, "access")) {
    reader.OnlyKnown(*access, "[access]", {"anonymous"});
    reader.Bool(*access, "anonymous", &config.anonymous);
  }
  if (const toml::table* limits = reader.Table(root, "limits")) {
    reader.OnlyKnown(*limits, "[limits]",
                     {"connections", "idle_seconds", "request_seconds", "body_bytes", "pages_per_minute"});
    reader.Whole(*limits, "connections", &config.limits.connections, 1, 100000);
    reader.Whole(*limits, "idle_seconds", &config.limits.idle_seconds, 1, 86400);
    reader.Whole(*limits, "request_seconds", &config.limits.request_seconds, 1, 3600);
    // From 1 KiB to 16 MiB, which is 16777216 bytes.
    reader.Whole(*limits, "body_bytes", &config.limits.body_bytes, 1024, 16 * 1024 * 1024);
    reader.Whole(*limits, "pages_per_minute", &config.limits.pages_per_minute, 0, 1000000);
  }
  if (const toml::table* state = reader.Table(root, "state")) {
    reader.OnlyKnown(*state, "[state]", {"folder"});
    reader.Text(*state, "folder", &config.state_folder);
    // The test for empty comes first, because front() must not be called on an empty string. A
    // table without "folder" has the default folder tested instead.
    if (config.state_folder.empty() || config.state_folder.front() != '/') {
      reader.Problem(state->source(), "[state] folder must be an absolute path");
    }
  }
  if (const toml::table* alerts = reader.Table(root, "alertmanager")) {
    reader.OnlyKnown(*alerts, "[alertmanager]", {"template"});
    reader.Text(*alerts, "template", &config.alert_template);
    // Checking the template at load time means a misspelt placeholder is reported here with its
    // line, and not first met when an alert comes in.
    if (const std::optional<std::string> problem = TemplateProblem(config.alert_template)) {
      reader.Problem(alerts->get("template")->source(), "template: " + *problem);
    }
  }
  if (const toml::node* rules = root.get("rule")) {
    // Refuses [rule] with single brackets. It also ensures that every element is a table, on which
    // the as_table() below relies.
    if (!rules->is_array_of_tables()) {
      reader.Problem(rules->source(), "rules are written [[rule]]");
    } else {
      int number = 0;
      for (const toml::node& rule : *rules->as_array()) reader.Rule(*rule.as_table(), ++number);
    }
  }
  // Said only if nothing else went wrong: a file whose only rule was refused also ends up without
  // rules, and "no [[rule]]" would mislead there.
  if (config.rules.empty() && problems->size() == before) {
    reader.Problem("no [[rule]]: no pager id could be routed");
  }
  if (!config.snpp && !config.http && problems->size() == before) {
    reader.Problem("both listeners are off: nothing could page through the gateway");
  }
  // Any problem at all refuses the file, so a half-read configuration never reaches the caller.
  if (problems->size() != before) return std::nullopt;
  return config;
}

}  // namespace velqo::gateway
