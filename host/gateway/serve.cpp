/*
 * Runs the `serve` command: it reads the arguments, then stores a token or a login, checks the
 * configuration, or serves until told to stop. Serving loads the configuration, opens the outbox
 * queue, puts a Gateway over it and starts the listeners that are configured. The calling thread
 * then loops, waiting up to a second for a signal and ticking the queue. SIGHUP swaps in a new
 * configuration if it is good; SIGTERM or SIGINT winds everything down in a fixed order.
 */
#include "serve.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "access.h"
#include "gateway.h"
#include "gateway_config.h"
#include "http_listener.h"
#include "log_line.h"
#include "outbox_queue.h"
#include "platform/posix/config_folder_posix.h"
#include "snpp_listener.h"

namespace velqo::gateway {
namespace {

// Exit statuses: kBad is for wrong arguments, input or configuration, kFileError for folders,
// stores or listeners that could not be used.
constexpr int kGood = 0;
constexpr int kFileError = 1;
constexpr int kBad = 2;

constexpr const char kUsage[] =
    "Usage: velqo serve [--config FILE] [--system] [--plugin PATH]\n"
    "       velqo serve --check [--config FILE] [--system]\n"
    "       velqo serve --add-token NAME\n"
    "       velqo serve --add-login NAME   (the password from the standard input)\n"
    "\n"
    "Takes pages over SNPP and HTTP and delivers them by the routes of its\n"
    "configuration ($XDG_CONFIG_HOME/velqo/gateway.toml; with --system\n"
    "/etc/velqo/gateway.toml, SNPP on port 444 unless it says otherwise).\n"
    "--check reads the configuration and says what is wrong (exit 0 good, 2 bad).\n"
    "SIGTERM stops it, SIGHUP reads the configuration again.\n";

struct ServeOptions {
  std::string config;
  bool system = false;
  bool check = false;
  std::string add_token;
  std::string add_login;
  std::string plugin;
  bool help = false;
};

// Stops at the first argument it cannot use. An option given twice keeps its last value.
std::optional<ServeOptions> Parse(const std::vector<std::string>& args, std::string* error) {
  ServeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves `i` past the value, so the loop does not read it as an option. The next argument is
    // taken whatever it looks like: after --config, "--check" is a file name.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    if (arg == "--config") {
      if (!value(&options.config)) return std::nullopt;
    } else if (arg == "--plugin") {
      if (!value(&options.plugin)) return std::nullopt;
    } else if (arg == "--add-token") {
      if (!value(&options.add_token)) return std::nullopt;
    } else if (arg == "--add-login") {
      if (!value(&options.add_login)) return std::nullopt;
    } else if (arg == "--system") {
      options.system = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      *error = "serve takes no " + arg;
      return std::nullopt;
    }
  }
  return options;
}

// --config wins over --system here, but --system still sets the defaults in Load: with both, the
// named file is read and SNPP falls back to port 444.
std::string ConfigPath(const ServeOptions& options) {
  if (!options.config.empty()) return options.config;
  if (options.system) return "/etc/velqo/gateway.toml";
  return platform::posix::ConfigFolderPath() + "/gateway.toml";
}

// The configuration, or nothing with every problem logged.
std::optional<GatewayConfig> Load(const ServeOptions& options, bool quiet_good) {
  const std::string path = ConfigPath(options);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Log("cannot read the configuration " + path + " (README, \"The paging gateway\", has an example)");
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  ConfigDefaults defaults;
  defaults.snpp_port = options.system ? 444 : 4444;
  defaults.state_folder = options.system ? "/var/lib/velqo/gateway" : platform::posix::StateFolderPath() + "/gateway";
  std::vector<std::string> problems;
  std::optional<GatewayConfig> config = ParseConfig(text.str(), path, defaults, &problems);
  // Problems are logged whether or not a configuration came back, so one run can show several.
  for (const std::string& problem : problems) Log(problem);
  // Serve passes true and logs its own line once the listeners are up; only --check wants this
  // one.
  if (config && !quiet_good) {
    Log(path + ": good; " + std::to_string(config->rules.size()) + " rule(s), SNPP " +
        (config->snpp ? config->snpp->Text() : "off") + ", HTTP" + (config->Https() ? "S " : " ") +
        (config->http ? config->http->Text() : "off"));
  }
  return config;
}

// A password from the standard input: its first line, not echoed from a terminal.
std::optional<std::string> ReadPassword() {
  const bool terminal = ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    // The prompt goes to the standard error and only for a terminal, so a piped password prompts
    // nothing.
    std::fputs("Password: ", stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  char c;
  bool any = false;
  // Reading byte by byte leaves whatever follows the first line unread. The end of the input ends
  // the line too, so a password without a newline counts.
  while (::read(STDIN_FILENO, &c, 1) == 1) {
    any = true;
    if (c == '\n' || line.size() > 4096) break;
    line += c;
  }
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  // Drops the carriage return of a line that ended in CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Nothing at all is told apart from an empty first line, which comes back as an empty string.
  if (!any) return std::nullopt;
  return line;
}

// Milliseconds since 1970 by the system clock, handed to the Gateway as its clock. It can jump
// when the system's time is set.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int Serve(const ServeOptions& options, const std::string& program) {
  std::optional<GatewayConfig> config = Load(options, true);
  if (!config) return kBad;

  // Signals are taken by this thread alone, one at a time, between its rounds.
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  // sigtimedwait needs these signals blocked, and a new thread inherits the mask. So this comes
  // before the queue and the listeners: a thread without the mask could be hit by SIGTERM, which
  // would end the process without the orderly stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Access access;
  Metrics metrics;
  std::string why;
  // The objects hold references to those declared before them, and they are destroyed in reverse,
  // so the listeners go before the gateway and the gateway before the queue. Keep the order of the
  // declarations.
  OutboxQueue queue(program, options.plugin, metrics);
  // Opened before a listener starts, so no page is taken while the outbox cannot be used.
  if (!queue.Open(*config, &why)) {
    Log(why);
    return kFileError;
  }
  Gateway gateway(*config, queue, access, metrics, WallMs);
  HttpListener http(gateway);
  SnppListener snpp(gateway);
  if (config->http && !http.Start(*config, &why)) {
    Log(why);
    return kFileError;
  }
  if (config->snpp && !snpp.Start(*config, &why)) {
    Log(why);
    // HTTP may be running already when SNPP fails to start, so it is stopped before leaving.
    http.Stop();
    return kFileError;
  }
  Log(std::string("taking pages: SNPP ") + (config->snpp ? config->snpp->Text() : "off") + ", HTTP" +
      (config->Https() ? "S " : " ") + (config->http ? config->http->Text() : "off"));

  for (;;) {
    timespec wait{1, 0};
    // Returns -1 when a second passes without a signal, and the round goes on to the tick. A
    // signal that comes during a tick stays pending until the next wait; several SIGHUPs in that
    // time count as one.
    const int signal = ::sigtimedwait(&signals, nullptr, &wait);
    if (signal == SIGTERM || signal == SIGINT) break;
    if (signal == SIGHUP) {
      Log("SIGHUP: reading the configuration again");
      std::optional<GatewayConfig> next = Load(options, true);
      // A bad file changes nothing: the gateway goes on with the configuration it has.
      if (!next) {
        Log("the new configuration is bad: the old one stays");
      } else {
        // These are compared only to warn. The rest of the new configuration, such as its rules,
        // is still handed on below.
        if (next->snpp != config->snpp || next->http != config->http || next->certificate != config->certificate ||
            next->key != config->key || next->state_folder != config->state_folder) {
          Log("listeners, certificate and state folder change only with a restart");
        }
        gateway.Reconfigure(*next);
        http.Reconfigure(*next);
        snpp.Reconfigure(*next);
        access.Forget();
        config = next;
        Log("the new configuration is in use");
      }
    }
    // Asks the gateway for its configuration each round, so a tick right after a SIGHUP already
    // gets the new one.
    queue.Tick(gateway.Config());
  }
  Log("stopping: no new pages; the step under way ends");
  // Intake ends first: both listeners are quiesced before the queue stops, and are stopped only
  // after it. These calls also reach a listener that was never started, so they must bear that.
  http.taking = false;
  http.Quiesce();
  snpp.Quiesce();
  queue.Stop();
  snpp.Stop();
  http.Stop();
  Log("stopped");
  return kGood;
}

}  // namespace

// The first task that applies wins: help, token, login, check, then serving. With both --add-token
// and --add-login only the token is made.
int ServeMain(const std::vector<std::string>& args, const std::string& program) {
  std::string error;
  const std::optional<ServeOptions> options = Parse(args, &error);
  if (!options) {
    Log(error);
    std::fputs(kUsage, stderr);
    return kBad;
  }
  // Comes before the folders are looked at, so the help can be read even when they are refused.
  if (options->help) {
    std::fputs(kUsage, stdout);
    return kGood;
  }
  // The gateway keeps what it takes, and its logins, in Velqo's own folders,
  // which must be the user's alone, as every run of velqo finds them.
  if (const std::string refused = platform::posix::KeptFoldersRefusal(); !refused.empty()) {
    Log(refused);
    return kFileError;
  }
  if (!options->add_token.empty()) {
    Access access;
    const std::optional<std::string> token = access.AddToken(options->add_token, &error);
    if (!token) {
      Log(error);
      // A failure with a usable name means the token could not be stored; otherwise the name
      // itself was bad.
      return UsableCallerName(options->add_token) ? kFileError : kBad;
    }
    // Prints the token alone on the standard output, so a script can capture it.
    std::printf("%s\n", token->c_str());
    return kGood;
  }
  if (!options->add_login.empty()) {
    // Checked before the prompt, so nobody types a password for a name that will be refused.
    if (!UsableCallerName(options->add_login)) {
      Log("\"" + options->add_login + "\" is no login name (letters, digits, - _ @, at most 64)");
      return kBad;
    }
    const std::optional<std::string> password = ReadPassword();
    if (!password || password->empty()) {
      Log("no password on the standard input");
      return kBad;
    }
    Access access;
    if (!access.AddLogin(options->add_login, *password, &error)) {
      Log(error);
      return kFileError;
    }
    Log("LOGI " + options->add_login + " is stored");
    return kGood;
  }
  // An unreadable file counts as bad as well, so it gives 2 and not 1.
  if (options->check) return Load(*options, false) ? kGood : kBad;
  return Serve(*options, program);
}

}  // namespace velqo::gateway
