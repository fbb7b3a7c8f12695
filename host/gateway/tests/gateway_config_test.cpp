// gateway.toml: what a good file gives, and each kind of mistake named by
// its line, with nothing taken from a file that has one.
#include "gateway_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqo::gateway {
namespace {

// The defaults are values of the tests' own, so that Defaults can tell a default passed in from
// one set in the file.
std::optional<GatewayConfig> Parse(const std::string& text, std::vector<std::string>* problems) {
  return ParseConfig(text, "gateway.toml", ConfigDefaults{4444, "/state"}, problems);
}

// Reads two files: one that is spoiled by a single setting in its rule, then one that must be
// taken whole.
TEST(GatewayConfig, AFullFile) {
  std::vector<std::string> problems;
  const auto config = Parse(R"(
[snpp]
listen = "0.0.0.0:444"
plain_snpp = true
[http]
listen = "[::]:8443"
certificate = "/etc/velqo/cert.pem"
key = "/etc/velqo/key.pem"
[access]
anonymous = true
[limits]
connections = 10
pages_per_minute = 0
[state]
folder = "/var/lib/velqo/gateway"
[alertmanager]
template = "{{status}}"
[[rule]]
ids = ["1001", "1002"]
route = "snpp"
server = "pager.example.net"
port = 444
queue_unused = 1
)",
                            &problems);
  // One unknown setting costs the whole file, even though everything before it could be read.
  EXPECT_FALSE(config);
  // Exactly one problem also shows that the other settings, the [access] and [alertmanager] tables
  // among them, pass.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "gateway.toml:23: rule 1: the snpp route takes no \"queue_unused\"");

  // The same list is used again, so the first file's problem must go before the next one is read.
  problems.clear();
  // Both listeners are off loopback here: SNPP with plain_snpp set, HTTP with a certificate and
  // key.
  const auto good = Parse(R"(
[snpp]
listen = "0.0.0.0:444"
plain_snpp = true
[http]
listen = "[::]:8443"
certificate = "/etc/velqo/cert.pem"
key = "/etc/velqo/key.pem"
[limits]
connections = 10
pages_per_minute = 0
[state]
folder = "/var/lib/velqo/gateway"
[[rule]]
ids = ["1001", "1002"]
route = "snpp"
server = "pager.example.net"
port = 444
last_first = true
dial_up = false
[[rule]]
prefix = "2"
pattern = ["3?*"]
route = "tap"
com = 2
phone = "5551234"
)",
                          &problems);
  // An assertion, because the lines below read through good; its message gives the first problem
  // if there is one.
  ASSERT_TRUE(good) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(good->snpp->Text(), "0.0.0.0:444");
  EXPECT_EQ(good->http->Text(), "[::]:8443");
  EXPECT_TRUE(good->Https());
  EXPECT_EQ(good->limits.connections, 10);
  EXPECT_EQ(good->limits.pages_per_minute, 0);
  // The file's [limits] leaves out idle_seconds, so setting some limits must not clear the others.
  EXPECT_EQ(good->limits.idle_seconds, 60);
  EXPECT_EQ(good->state_folder, "/var/lib/velqo/gateway");
  EXPECT_EQ(good->alert_template, kDefaultAlertTemplate);
  ASSERT_EQ(good->rules.size(), 2u);
  using Options = std::vector<std::pair<std::string, std::string>>;
  // A setting becomes a send option with hyphens for underscores: a number turns into text,
  // last_first = true into a bare "--last-first", and dial_up = false into nothing at all.
  EXPECT_EQ(good->rules[0].options,
            (Options{{"--server", "pager.example.net"}, {"--port", "444"}, {"--last-first", ""}}));
  EXPECT_EQ(good->rules[1].route, "tap");
  // The file gives prefix as a single text and pattern as a list; a single text is kept as a list
  // of one.
  EXPECT_EQ(good->rules[1].prefixes, std::vector<std::string>{"2"});
}

// A file with one rule and nothing else is enough: both listeners then come up on loopback,
// without TLS or anonymous paging.
TEST(GatewayConfig, Defaults) {
  std::vector<std::string> problems;
  const auto config = Parse("[[rule]]\nprefix = \"\"\nroute = \"snpp\"\n", &problems);
  EXPECT_FALSE(config);  // an empty prefix is no id
  problems.clear();
  // A pattern "*" is allowed where the empty prefix above is not, so this is how a rule serves
  // every id.
  const auto plain = Parse("[[rule]]\npattern = \"*\"\nroute = \"snpp\"\n", &problems);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->snpp->Text(), "127.0.0.1:4444");
  EXPECT_EQ(plain->http->Text(), "127.0.0.1:8444");
  EXPECT_FALSE(plain->anonymous);
  EXPECT_FALSE(plain->Https());
  EXPECT_EQ(plain->state_folder, "/state");
  EXPECT_EQ(plain->limits.body_bytes, 64u * 1024);
}

// Each text holds one mistake, and the expected problem is only the start of the message, so the
// wording after it may change without breaking the test.
TEST(GatewayConfig, EachMistakeByItsLine) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // Appended to texts without a rule of their own, which would otherwise also be reported for
  // having none.
  const char* rule = "[[rule]]\nids = \"1\"\nroute = \"snpp\"\n";
  // Mistakes in one setting expect that setting's line; those of a whole rule, such as one without
  // ids or a route, expect the line of its [[rule]]. A file without rules and one with both
  // listeners off have no line to name.
  const Case cases[] = {
      {"[snpp\n", "gateway.toml:1: "},
      {"[snpp]\nlisten = \"0.0.0.0:444\"\n", "gateway.toml:1: [snpp] listens on 0.0.0.0:444, off loopback"},
      {"[snpp]\nlisten = \"localhost:444\"\n", "gateway.toml:2: listen: \"localhost\" is no numeric IPv4 address"},
      {"[snpp]\nlisten = \"127.0.0.1:70000\"\n", "gateway.toml:2: listen: \"70000\" is no port"},
      {"[http]\nlisten = \"192.0.2.1:8444\"\n",
       "gateway.toml: [http] listens on 192.0.2.1:8444, off loopback: it needs"},
      {"[http]\ncertificate = \"/c.pem\"\n", "gateway.toml:1: [http] needs both certificate and key"},
      {"[limits]\nconnections = 0\n", "gateway.toml:2: connections must be a whole number from 1"},
      {"[limits]\nbody_bytes = \"64k\"\n", "gateway.toml:2: body_bytes must be a whole number"},
      {"[access]\nanonymous = \"yes\"\n", "gateway.toml:2: anonymous must be true or false"},
      {"[state]\nfolder = \"relative\"\n", "gateway.toml:1: [state] folder must be an absolute path"},
      {"colour = 1\n", "gateway.toml:1: unknown setting \"colour\" in the file"},
      {"[[rule]]\nroute = \"snpp\"\n", "gateway.toml:1: rule 1 serves no pager id"},
      {"[[rule]]\nids = \"1\"\n", "gateway.toml:1: rule 1 names no route"},
      {"[[rule]]\nids = \"1\"\nroute = \"fax\"\n", "gateway.toml:3: rule 1: \"fax\" is no route"},
      {"[[rule]]\nids = \"1 2\"\nroute = \"snpp\"\n", "gateway.toml:2: ids: \"1 2\" is no pager id"},
      {"[[rule]]\nids = \"1\"\nroute = \"snpp\"\npassword = \"x\"\n",
       "gateway.toml:4: rule 1: \"password\": secrets are never read from this file"},
      {"[[rule]]\nids = \"1\"\nroute = \"wctp\"\nsecurity_code = \"x\"\n",
       "gateway.toml:4: rule 1: \"security_code\": secrets are never read"},
      {"[[rule]]\nids = \"1\"\nroute = \"snpp\"\nport = \"444\"\n",
       "gateway.toml:4: rule 1: port must be a whole number"},
      {"[[rule]]\nids = \"1\"\nroute = \"dtmf\"\nserver = \"x\"\n",
       "gateway.toml:4: rule 1: the dtmf route takes no \"server\""},
      {"[[rule]]\nids = \"1\"\nroute = \"snpp\"\nport = 99999\n",
       "gateway.toml:4: rule 1: port must be a whole number from 1 to 65535"},
      {"[[rule]]\nids = \"1\"\nroute = \"smtp\"\nmode = 4\n",
       "gateway.toml:4: rule 1: mode must be a whole number from 1 to 3"},
      {"[[rule]]\nids = \"1\"\nroute = \"wctp\"\ndtd = \"2.0\"\n",
       "gateway.toml:4: rule 1: dtd must be one of 1.1|1.2|1.3"},
      {"[[rule]]\nids = \"1\"\nroute = \"snpp\"\ncut = -1\n", "gateway.toml:4: rule 1: cut must be a whole number"},
      {"", "gateway.toml: no [[rule]]"},
      {"[snpp]\nlisten = false\n[http]\nlisten = false\n", "gateway.toml: both listeners are off"},
  };
  for (const Case& test : cases) {
    // Names the text in a failure's output, since all cases fail on the same few lines.
    SCOPED_TRACE(test.text);
    std::vector<std::string> problems;
    // Every file but the one without rules gets one, so that its own mistake is the first.
    const bool needs_rule = std::string(test.text).find("[[rule]]") == std::string::npos && *test.text != 0;
    // The rule goes after the text, so the line numbers of the mistake do not move.
    EXPECT_FALSE(Parse(std::string(test.text) + (needs_rule ? rule : ""), &problems));
    ASSERT_FALSE(problems.empty());
    // rfind from position 0 can match only at the start, so this asks whether the message begins
    // with the expected words.
    EXPECT_EQ(problems[0].rfind(test.problem, 0), 0u) << problems[0];
  }
}

// Checks how a rule is picked for an id, and then the words of the send command that a rule gives.
TEST(Routing, TheFirstRuleThatServesTheId) {
  std::vector<std::string> problems;
  // The rules overlap on purpose: 1001 is listed in the first and also begins with the second's
  // prefix "10", so their order decides.
  const auto config = Parse(R"(
[[rule]]
ids = ["1001"]
route = "wctp"
url = "https://carrier.example/wctp"
from = "noc"
[[rule]]
prefix = "10"
route = "snpp"
server = "pager.example.net"
[[rule]]
pattern = "2?0*"
route = "tap"
phone = "5551234"
com = 1
)",
                            &problems);
  ASSERT_TRUE(config);
  struct Case {
    const char* id;
    const char* route;
    const char* want;  // the rule's route, or "" for none
  };
  // 1001 goes to wctp, the first rule that fits, but asking for snpp passes over it to the prefix
  // rule. 1002 with wctp finds nothing, as that rule lists only 1001. "2?0*" takes 2100 but not
  // 20, which has too few characters.
  const Case cases[] = {
      {"1001", "", "wctp"}, {"1001", "snpp", "snpp"}, {"1002", "", "snpp"}, {"1002", "wctp", ""},
      {"2100", "", "tap"},  {"20", "", ""},           {"", "", ""},         {"9", "", ""},
  };
  for (const Case& test : cases) {
    const RouteRule* rule = RuleFor(config->rules, test.id, test.route);
    // No rule shows as an empty text, so that both outcomes fit one table.
    EXPECT_EQ(rule == nullptr ? "" : rule->route, test.want) << test.id << " " << test.route;
  }
  // The route comes first, then the rule's options, the request's options and the ids joined by
  // commas. The "--" before the text keeps "-5 degrees" from being read as an option.
  EXPECT_EQ(SendWords(config->rules[1], {"1002", "1003"}, {{"--subject", "Disk"}}, "-5 degrees"),
            (std::vector<std::string>{"snpp", "--server=pager.example.net", "--subject=Disk", "--to=1002,1003", "--",
                                      "-5 degrees"}));
}

}  // namespace
}  // namespace velqo::gateway
