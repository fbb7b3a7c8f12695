/*
 * Turns velqo's arguments into one Options value, or into a message saying why they are refused.
 * The arguments are read once from left to right; the first one that is not an option starts the
 * plugin's command and takes everything after it. Rules that tie two options together wait until
 * the loop is over, because options may come in either order. The small predicates at namespace
 * level then tell the caller whether the command can run without menus, and give the command text
 * that stands for an outbox run.
 */
#include "options.h"

#include "command_line/command_words.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velqo::host {

// Printed as it stands for --help. Names, defaults and ranges are written out by hand, so a change
// in ParseOptions needs the same change here.
const char kUsage[] =
    "Usage: velqo [OPTIONS] [pager:VERB [ARGUMENTS...]]\n"
    "       velqo [OPTIONS] --editor FILE [--line N] [--select START:END]\n"
    "       velqo [OPTIONS] --configure\n"
    "       velqo [OPTIONS] --retry [--all]\n"
    "       velqo [OPTIONS] --outbox\n"
    "       velqo --version\n"
    "       velqo serve [--config FILE] [--system] [--check]\n"
    "       velqo serve --add-token NAME | --add-login NAME\n"
    "\n"
    "Opens the pager plugin in this terminal: as from the plugins menu, from the\n"
    "command line with VERB, from the editor on FILE, or its configuration. The\n"
    "verbs: snpp (a paging server), smtp (a mail gateway), dtmf (tones by modem),\n"
    "tap (text by modem), wctp (a carrier over HTTPS) open their forms; logfile\n"
    "shows the send log, outbox what waits to be sent again.\n"
    "\n"
    "A send in one line: pager:snpp, pager:smtp, pager:dtmf, pager:tap or\n"
    "pager:wctp followed by options and the message sends at once, with no\n"
    "form, no terminal, no answers and no pause for boxes that nobody sees:\n"
    "    velqo pager:snpp -p 1001 -s pager.example.net Disk full\n"
    "    df -h /var | tail -n 1 | velqo pager:snpp -p 1001 -\n"
    "The arguments after pager:VERB are the plugin's, joined into one command\n"
    "text (one argument may also hold them all); velqo's own options come\n"
    "before it. pager:VERB --help prints the options of a route. A server,\n"
    "gateway, sender, COM port or phone number not given is the one that the\n"
    "route's last send used; the SNPP password is the one --configure stored.\n"
    "The message - is the editor's text with --editor FILE, else the standard\n"
    "input. Nothing is printed on success; pages not delivered are listed on\n"
    "the error output.\n"
    "\n"
    "  --editor FILE        the editor's text is FILE (UTF-8, or code page 866)\n"
    "  --line N             the cursor line, counted from 0 (default 0)\n"
    "  --select START:END   the selection in the cursor line; END -1 runs past its\n"
    "                       end\n"
    "  --configure          the plugin's configuration\n"
    "  --retry              send again every page of the outbox that is due, with no\n"
    "                       question and no terminal (for cron or a systemd timer)\n"
    "  --all                with --retry: every page, due or not, those that may\n"
    "                       have arrived included\n"
    "  --outbox             print what waits in the outbox, one page a line\n"
    "  --plugin PATH        the module to load (default: ../lib/velqo/velqo.so from\n"
    "                       velqo's folder, else velqo.so beside velqo)\n"
    "  --lang en|ru         the language of the plugin's texts (default: the\n"
    "                       locale's)\n"
    "  --answers FILE       answer menus, dialogs and boxes from FILE (- for standard\n"
    "                       input), with no terminal\n"
    "  --transcript FILE    write every call of the host's services to FILE, one JSON\n"
    "                       object a line\n"
    "  --outbox-folder NAME the outbox in the folder NAME beside the settings, in\n"
    "                       place of outbox (gateway-outbox: velqo serve's)\n"
    "  -v, --verbose        write each line of the send log to the error output as\n"
    "                       it is written\n"
    "  --version            velqo's version and the module's\n"
    "  --help               this text\n"
    "\n"
    "velqo serve is the paging gateway: it takes pages over SNPP and HTTP and\n"
    "delivers them by the routes (velqo serve --help, and the manual page).\n"
    "\n"
    "Answers, one a line: menu N | menu esc | set I TEXT | check I 0|1 | radio I |\n"
    "press I | esc | button N.  Blank lines and lines starting with # are skipped.\n"
    "\n"
    "Send log: $XDG_STATE_HOME/velqo/send.log (by default\n"
    "~/.local/state/velqo/send.log) for an installed module, else send.log beside\n"
    "the module (a build folder). Settings: $XDG_CONFIG_HOME/velqo/ (by default\n"
    "~/.config/velqo/); the key that seals the password: $XDG_DATA_HOME/velqo/ (by\n"
    "default ~/.local/share/velqo/). Histories of the edits: $XDG_STATE_HOME/velqo/.\n"
    "See velqo(1).\n"
    "\n"
    "Exit status: 0 the plugin returned and every page of the run was accepted\n"
    "(a DTMF page: sent); 1 a file could not be read or written; 2 bad options\n"
    "(of velqo, or of a one-line send: its options or values refused, or a\n"
    "message - with no standard input to read);\n"
    "3 the module will not load; 4 an entry point is missing; 5 the answers ran\n"
    "out; 6 an answer does not fit the call; 7 a page was not delivered (refused,\n"
    "not sent, or of unknown delivery; a one-line send that stopped before its\n"
    "first page). 1 to 6 come before 7.\n";

namespace {

// A name that the module takes for a folder of its own: letters, digits,
// "-", "_" and "." (not first).
bool UsableFolderName(const std::string& name) {
  // Refusing a leading dot rules out "." and "..", and the loop below rules out "/", so the name
  // cannot lead out of the folder it is put in.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}


constexpr char kOneOpening[] = "give only one of pager:VERB, --editor, --configure, --retry and --outbox";

// The arguments after pager:VERB as words of the command text, each one
// quoted when it holds blanks or quotes, so that the plugin reads back the
// same words whether they came as one argument or as many.
std::string JoinedCommand(const std::vector<std::string>& args, std::size_t first) {
  // The first argument goes in unquoted: it may hold the whole command text, and quoting would
  // turn its words into one. A later argument such as "Disk full" is quoted and stays one word.
  std::string command = args[first];
  for (std::size_t i = first + 1; i < args.size(); ++i) command += " " + QuotedWord(args[i]);
  return command;
}

// Takes a whole decimal number that fits an int; on failure *value keeps what it had.
bool ReadInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol tells an overflow through errno and does not clear it on success, so an older error
  // would otherwise count against this number.
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The end test refuses "12x", and also "-", where no digit is read and end stays at the start.
  // The int limits matter where long is wider. A leading blank or plus is tested by hand because
  // strtol accepts both.
  if (errno != 0 || *end != '\0' || n < INT_MIN || n > INT_MAX || text[0] == ' ' || text[0] == '+') return false;
  *value = static_cast<int>(n);
  return true;
}

}  // namespace

bool IsOneLineCommand(const std::string& text) {
  const std::size_t blank = text.find(' ');
  // "snpp -p 1001 Disk full" has its first blank at 4 and words after it, so it is a send. "snpp"
  // alone, or followed by blanks only, opens the form, and a text starting with a blank has no
  // verb in front.
  return blank != 0 && blank != std::string::npos && text.find_first_not_of(' ', blank) != std::string::npos;
}

std::string OutboxCommandText(const Options& options) {
  if (options.opening == Options::kOutbox) return "outbox --list";
  // Whatever is not kOutbox reads as a retry here, so call it for those two openings only; Run
  // does so after dealing with the command line and the editor.
  return options.retry_all ? "outbox --retry --all" : "outbox --retry";
}

bool OneLineSend(const Options& options) {
  // The opening is tested first because the command is filled in for a command line only. What is
  // judged is the text after the first colon, without the prefix.
  return options.opening == Options::kCommandLine &&
         IsOneLineCommand(options.command.substr(options.command.find(':') + 1));
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool line_given = false, select_given = false, opening_given = false, editor_given = false;
  // Stores the message and returns the empty result, so that a refusal is a single return
  // statement; error must point to a string.
  auto fail = [&](const std::string& why) {
    *error = why;
    return std::nullopt;
  };
  auto open_as = [&](Options::Opening opening) {
    // The first opening stays and a second is refused, even the same one again, as in --retry
    // --retry.
    if (opening_given) return false;
    opening_given = true;
    options.opening = opening;
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_value;
    // Only long options are split, at their first "=": --answers=a=b gives the value "a=b". A
    // command such as pager:smtp keeps any "=" it holds.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inline_value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Without an inline value this moves i on to the next argument, so call it once for an option.
    // The next argument is taken whatever it looks like, and "--plugin=" counts as given, with an
    // empty value.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      // Help ends the parsing at once: later arguments are not looked at and the closing checks
      // are skipped, though a mistake before it has already been refused.
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      // Reading goes on, because a --plugin after it still chooses the module whose version is
      // told.
      continue;
    }
    if (arg == "--verbose" || arg == "-v") {
      if (inline_value) return fail(arg + " takes no value");
      options.verbose = true;
      continue;
    }
    if (arg == "--configure" || arg == "--retry" || arg == "--outbox" || arg == "--all") {
      if (inline_value) return fail(arg + " takes no value");
      if (arg == "--all") {
        // May stand before --retry, so whether the two go together is checked after the loop.
        options.retry_all = true;
        continue;
      }
      const Options::Opening opening =
          arg == "--configure" ? Options::kConfigure : arg == "--retry" ? Options::kRetry : Options::kOutbox;
      if (!open_as(opening)) return fail(kOneOpening);
      continue;
    }
    if (arg == "--editor" || arg == "--line" || arg == "--select" || arg == "--plugin" || arg == "--lang" ||
        arg == "--answers" || arg == "--transcript" || arg == "--outbox-folder") {
      const std::optional<std::string> v = value();
      if (!v) return fail(arg + " needs a value");
      if (arg == "--editor") {
        if (!open_as(Options::kEditor)) return fail(kOneOpening);
        options.editor_file = *v;
        editor_given = true;
      } else if (arg == "--line") {
        if (!ReadInt(*v, &options.line) || options.line < 0) return fail("--line needs a line number from 0");
        line_given = true;
      } else if (arg == "--select") {
        const std::size_t colon = v->find(':');
        // "5:-1" splits at 1 into start 5 and end -1, the one negative end let through. The two
        // are not compared here; Run hands them to the editor document once the file is read.
        if (colon == std::string::npos || !ReadInt(v->substr(0, colon), &options.sel_start) ||
            !ReadInt(v->substr(colon + 1), &options.sel_end) || options.sel_start < 0 || options.sel_end < -1) {
          return fail("--select needs START:END, START from 0 and END from -1");
        }
        select_given = true;
      } else if (arg == "--plugin") {
        options.plugin = *v;
      } else if (arg == "--lang") {
        // LanguageName takes every code but "ru" for English, so another code let through here
        // would quietly load the English texts.
        if (*v != "en" && *v != "ru") return fail("--lang is en or ru");
        options.lang = *v;
      } else if (arg == "--answers") {
        options.answers = *v;
      } else if (arg == "--outbox-folder") {
        if (!UsableFolderName(*v)) return fail("--outbox-folder takes a folder name (letters, digits, - _ .)");
        options.outbox_folder = *v;
      } else {
        options.transcript = *v;
      }
      continue;
    }
    // A lone "-" gets past this test but has no colon, so the next one refuses it as a command
    // without a prefix.
    if (arg.rfind("-", 0) == 0 && arg != "-") return fail("unknown option " + arg);
    // From here on the command holds a colon, which the code that splits it into prefix and verb
    // counts on.
    if (arg.find(':') == std::string::npos) return fail("the command \"" + arg + "\" needs a prefix, as pager:VERB");
    // A one-line send may take its message from the editor.
    const bool with_editor = options.opening == Options::kEditor && editor_given;
    // With --editor before it the opening is already taken, so open_as would refuse; the command
    // then replaces that opening instead of competing with it.
    if (!with_editor && !open_as(Options::kCommandLine)) return fail(kOneOpening);
    // Replaces kEditor too, so that OneLineSend holds for both forms; editor_file stays set and
    // still supplies the text.
    options.opening = Options::kCommandLine;
    // Everything after it belongs to the plugin's command.
    options.command = JoinedCommand(args, i);
    // --editor FILE pager:snpp is refused, since a form would open, while --editor FILE pager:snpp
    // -p 1001 - passes.
    if (with_editor && !IsOneLineCommand(options.command.substr(options.command.find(':') + 1))) {
      return fail("--editor goes with a one-line send, whose message - is the editor's text");
    }
    // In pager:snpp -v the -v is already part of the command and does not turn on velqo's own
    // --verbose.
    break;
  }
  // Tests editor_given and not the opening, which a one-line send has changed to kCommandLine by
  // now.
  if ((line_given || select_given) && !editor_given) {
    return fail("--line and --select go with --editor");
  }
  if (options.retry_all && options.opening != Options::kRetry) return fail("--all goes with --retry");
  // Looks at the final opening, so --answers is refused whether it came before or after.
  if ((options.opening == Options::kRetry || options.opening == Options::kOutbox) && !options.answers.empty()) {
    return fail("--retry and --outbox ask nothing: they take no --answers");
  }
  if (options.answers.empty() && options.transcript == "-") {
    return fail("--transcript - writes to standard output, which the terminal needs; give a file");
  }
  return options;
}

}  // namespace velqo::host
