// velqo: the terminal host of the pager plugin. It loads the module, fills a
// real startup block whose services work in this terminal (or answer from a
// script), and calls the entry points as the host does.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "answer_script.h"
#include "capped_read.h"
#include "cp866_text.h"
#include "editor_document.h"
#include "error_output.h"
#include "gateway_part.h"
#include "history_store.h"
#include "host_session.h"
#include "key_mode.h"
#include "language_file.h"
#include "options.h"
#include "piped_message.h"
#include "platform/posix/config_folder_posix.h"
#include "plugin_module.h"
#include "run_report.h"
#include "scripted_frontend.h"
#include "stop_signals.h"
#include "terminal/terminal_frontend.h"
#include "transcript.h"
#include "unattended_frontend.h"

namespace velqo::host {
namespace {

enum ExitStatus {
  kDone = 0,
  kFileError = 1,
  kBadOptions = 2,
  kModuleWontLoad = 3,
  kEntryPointMissing = 4,
  kScriptMisfit = 6,
  kNotDelivered = 7,
};

int Fail(int status, const std::string& message) {
  PrintError(message);
  if (status == kBadOptions) std::fprintf(stderr, "Try velqo --help.\n");
  return status;
}

void Note(const std::string& note) { PrintError(note); }

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The status of a run of several openings: one of 1 to 6 comes first, then
// the higher.
int Combined(int a, int b) {
  if (a >= kFileError && a < kNotDelivered) return a;
  if (b >= kFileError && b < kNotDelivered) return b;
  return std::max(a, b);
}

// Each line of the send log as the module writes it (velqo --verbose).
// A server's reply keeps the CR of its line end in the log line; shown, it
// would be a "?" at the end.
// A notice of the module: a log it does not write, say.
void NoticeFromModule(const char* text) { PrintError(text != nullptr ? text : ""); }

void EchoLogLine(const char* line) {
  std::string_view text = line != nullptr ? line : "";
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  PrintLine(text);
}

// velqo's version, and the module's as its plugins menu names it.
int TellVersion(const Options& options) {
  std::printf("velqo %s\n", VELQO_VERSION);
  std::fflush(stdout);
  const std::string path = options.plugin.empty() ? DefaultModulePath() : options.plugin;
  PluginModule module;
  std::string error;
  if (!module.Load(path, &error) || !module.Bind(false, &error)) {
    return Fail(kModuleWontLoad, "cannot load the module " + path + ": " + error);
  }
  PluginInfo info{};
  module.get_plugin_info(&info);
  const std::string name = info.PluginMenuStringsNumber > 0 && info.PluginMenuStrings != nullptr &&
                                   info.PluginMenuStrings[0] != nullptr
                               ? Cp866ToUtf8(info.PluginMenuStrings[0])
                               : "no name";
  std::printf("module %s: %s\n", Printable(path).c_str(), Printable(name).c_str());
  return kDone;
}

// Writes the results of the run's pages to the transcript, and the outbox
// listing and a usage text asked for to the standard output; a run that
// draws no boxes (`unattended`) tells the pages not delivered on the error
// output. The status that the run's pages and end give.
int TellResults(const std::optional<RunReport>& report, Transcript& transcript, bool unattended) {
  if (!report) return kDone;
  bool delivered = true;
  bool file_error = report->stopped == "file-error";
  for (const ReportedPage& page : report->pages) {
    delivered = delivered && page.Delivered();
    // A page whose entry could not be taken out of the outbox: a file not written.
    file_error = file_error || page.fate == "not-removed";
    std::vector<std::pair<std::string, std::string>> members = {{"result", JsonString("page")},
                                                                {"route", JsonCp866(page.route.c_str())},
                                                                {"pager", JsonCp866(page.pager.c_str())},
                                                                {"part", JsonCp866(page.part.c_str())},
                                                                {"outcome", JsonString(page.outcome)},
                                                                {"cause", JsonString(page.cause)},
                                                                {"command", JsonCp866(page.command.c_str())},
                                                                {"words", JsonCp866(page.words.c_str())},
                                                                {"fate", JsonString(page.fate)}};
    if (!page.entry.empty()) members.push_back({"entry", JsonCp866(page.entry.c_str())});
    transcript.Write(members);
  }
  for (const std::string& line : report->listing) {
    if (transcript.active()) transcript.Write({{"result", JsonString("outbox")}, {"line", JsonCp866(line.c_str())}});
    std::printf("%s\n", Printable(Cp866ToUtf8(line)).c_str());
  }
  for (const std::string& line : report->usage) {
    transcript.Write({{"result", JsonString("usage")}, {"line", JsonCp866(line.c_str())}});
    std::printf("%s\n", Printable(Cp866ToUtf8(line)).c_str());
  }
  std::fflush(stdout);
  if (unattended) {
    const std::vector<std::string> undelivered = UndeliveredLines(*report);
    for (std::size_t i = 0; i < undelivered.size(); ++i) {
      if (i == 0) {
        PrintError(undelivered[i]);
      } else {
        PrintLine("  " + undelivered[i]);
      }
    }
  }
  if (!report->stopped.empty()) transcript.Write({{"result", JsonString("stopped")}, {"how", JsonString(report->stopped)}});
  if (file_error) return kFileError;
  // A one-line send whose options or values were refused ran on bad options.
  if (report->stopped == "refused") return kBadOptions;
  return delivered && report->stopped.empty() ? kDone : kNotDelivered;
}

int Run(int argc, char** argv) {
  std::string error;
  const std::optional<Options> parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) return Fail(kBadOptions, error);
  const Options& options = *parsed;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kDone;
  }
  if (options.version) return TellVersion(options);
  const bool scripted = !options.answers.empty();
  // pager:logfile into a pipe or a file writes the log there, as cat would.
  const bool log_to_output = options.opening == Options::kCommandLine && !scripted &&
                             LowerAscii(options.command.substr(options.command.find(':') + 1)) == "logfile" &&
                             !::isatty(STDOUT_FILENO);
  // A verb with words runs without menus: it needs no terminal, and without
  // answers nobody is asked anything.
  const bool unattended = options.opening == Options::kRetry || options.opening == Options::kOutbox ||
                          (OneLineSend(options) && !scripted) || log_to_output;
  if (!scripted && !unattended && !(::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO))) {
    return Fail(kBadOptions, "the menus and dialogs need a terminal; without one, answer them with --answers FILE");
  }

  // The module, by its full path: the plugin takes its folder from it.
  const std::string given = options.plugin.empty() ? DefaultModulePath() : options.plugin;
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) {
    return Fail(kModuleWontLoad, "cannot load the module " + given + ": " + std::strerror(errno));
  }
  const std::string module_path = resolved;
  if (module_path.size() >= sizeof(StartupInfo{}.ModuleName)) {
    return Fail(kModuleWontLoad, "the module's path is longer than the plugin can take: " + module_path);
  }
  const std::string module_dir = module_path.substr(0, module_path.rfind('/') + 1);

  const std::string lang = options.lang.empty() ? LanguageFromLocale() : options.lang;
  std::optional<LanguageFile> language = FindLanguageFile(module_dir, LanguageName(lang));
  if (!language && options.lang.empty() && lang != "en") language = FindLanguageFile(module_dir, "English");
  if (!language) {
    return Fail(kFileError, "no " + LanguageName(lang) + " language file (*.lng) beside the module in " + module_dir);
  }

  std::optional<EditorDocument> editor;
  if (!options.editor_file.empty()) {
    const std::optional<std::string> content = ReadCapped(options.editor_file, kMaxReadBytes, &error);
    if (!content) return Fail(kFileError, "cannot read " + options.editor_file + ": " + error);
    std::size_t lacking = 0;
    editor = EditorDocument::FromContent(*content, &lacking);
    if (lacking > 0) Note(LackingNote(options.editor_file, lacking));
    if (const auto wrong = editor->Place(options.line, options.sel_start, options.sel_end)) {
      return Fail(kBadOptions, options.editor_file + ": " + *wrong);
    }
  }

  AnswerScript script;
  if (scripted) {
    const std::optional<std::string> content = ReadCapped(options.answers, kMaxReadBytes, &error);
    if (!content) return Fail(kFileError, "cannot read the answers " + options.answers + ": " + error);
    std::optional<ScriptError> script_error;
    script = AnswerScript::Parse(*content, &script_error, Note);
    if (script_error) {
      return Fail(kScriptMisfit, "answers line " + std::to_string(script_error->line) + ": " + script_error->message);
    }
  }

  Transcript transcript;
  if (!options.transcript.empty() && !transcript.Open(options.transcript, &error)) {
    return Fail(kFileError, "cannot write the transcript " + options.transcript + ": " + error);
  }

  // Velqo's own folders: what is sent comes from the settings (and the
  // outbox) and the protection key, so someone else's hand in either stops
  // the run before anything is sent; a state folder that is not the user's
  // own only gets nothing written to it.
  if (const std::string refused = platform::posix::KeptFoldersRefusal(); !refused.empty()) {
    return Fail(kFileError, refused);
  }
  const std::string state = HistoryStore::DefaultDir();
  const std::string state_wrong = platform::posix::FolderRefusal(state);
  if (!state_wrong.empty()) {
    Note("the state folder " + state + " " + state_wrong +
         ": nothing is written there (no histories, nor the send log of an installed velqo)");
  }

  PluginModule module;
  if (!module.Load(module_path, &error)) return Fail(kModuleWontLoad, "cannot load the module: " + error);
  if (!module.Bind(options.opening == Options::kConfigure, &error)) return Fail(kEntryPointMissing, error);
  if (module.set_notices != nullptr) module.set_notices(NoticeFromModule);

  HistoryStore history(state_wrong.empty() ? state : std::string(), Note);
  std::unique_ptr<TerminalFrontend> terminal;
  std::unique_ptr<ScriptedFrontend> script_frontend;
  std::unique_ptr<UnattendedFrontend> unattended_frontend;
  Frontend* frontend;
  if (unattended) {
    unattended_frontend = std::make_unique<UnattendedFrontend>(stderr, stdout);
    frontend = unattended_frontend.get();
  } else if (scripted) {
    script_frontend = std::make_unique<ScriptedFrontend>(script, stderr);
    frontend = script_frontend.get();
  } else {
    terminal = std::make_unique<TerminalFrontend>(HelpFile::Find(module_dir, language->language),
                                                  LowerAscii(language->language) == "russian");
    frontend = terminal.get();
  }
  // Without an editor's file, the message "-" of a page in one line comes
  // from the standard input.
  PipedMessage piped(STDIN_FILENO, options.answers == "-", Note);
  const bool pipes_in = !editor && OneLineSend(options);
  HostSession session(*frontend, transcript, history, *language, [&]() -> const EditorDocument* {
    if (editor) return &*editor;
    return pipes_in ? piped.Document() : nullptr;
  });
  if (terminal) session.before_exit = [&] { terminal->Close(); };

  // The module learns the kind of run before anything else, so that it
  // never pauses for boxes that nobody sees.
  if (!options.outbox_folder.empty() &&
      (module.set_outbox == nullptr || module.set_outbox(options.outbox_folder.c_str(), 0) != 1)) {
    return Fail(kBadOptions, "the module takes no outbox folder " + options.outbox_folder);
  }
  if (module.set_run_kind != nullptr) {
    module.set_run_kind(unattended ? "unattended" : scripted ? "answers" : "interactive");
  }
  if (options.verbose && module.set_log_echo != nullptr) module.set_log_echo(EchoLogLine);
  const StartupInfo block = session.Block(module_path, 0);
  module.set_startup_info(&block);
  PluginInfo info{};
  module.get_plugin_info(&info);

  std::string item;
  int32_t open_from = 0;
  if (options.opening == Options::kCommandLine) {
    const std::size_t colon = options.command.find(':');
    const std::string prefix = info.CommandPrefix != nullptr ? info.CommandPrefix : "";
    if (prefix.empty() || LowerAscii(options.command.substr(0, colon)) != LowerAscii(prefix)) {
      if (terminal) terminal->Close();
      return Fail(kBadOptions, "the plugin's command prefix is \"" + prefix + "\", not \"" +
                                   options.command.substr(0, colon) + "\"");
    }
    // Typed in the terminal: UTF-8 as a rule, which the plugin reads as CP866.
    const OutsideText typed = Cp866FromOutside(options.command.substr(colon + 1));
    if (typed.lacking > 0) Note(LackingNote("the command " + options.command, typed.lacking));
    item = typed.cp866;
    open_from = OPEN_COMMANDLINE;
  } else if (options.opening == Options::kEditor) {
    if ((info.Flags & PF_EDITOR) == 0) {
      if (terminal) terminal->Close();
      return Fail(kBadOptions, "the plugin is not offered in the editor");
    }
    open_from = OPEN_EDITOR;
  } else if (unattended) {
    item = OutboxCommandText(options);
    open_from = OPEN_COMMANDLINE;
  }

  if (terminal) {
    terminal->Open();
  } else {
    if (options.answers != "-") EnterKeyMode();
    CatchStopSignals(module.stop);
  }
  // What an opening did, while the module is still loaded.
  auto latest_report = [&]() -> std::optional<RunReport> {
    return module.run_report != nullptr ? ReadRunReport(module.run_report()) : std::nullopt;
  };
  std::optional<RunReport> report;
  int status = kDone;
  if (options.opening == Options::kConfigure) {
    transcript.Write({{"entry", JsonString("Configure")}, {"item", JsonNumber(0)}});
    module.configure(0);
    report = latest_report();
  } else {
    // A person in a terminal gets the plugin again after each action, as a
    // host's plugins menu would open it again, until Esc in its main menu
    // (or an opening that asks nothing, which would only come round again).
    const bool again = terminal && !unattended && !OneLineSend(options);
    for (;;) {
      session.StartOpening();
      transcript.Write({{"entry", JsonString("OpenPlugin")},
                        {"open_from", JsonNumber(open_from)},
                        {"item", open_from == OPEN_COMMANDLINE ? JsonCp866(item.c_str()) : JsonNumber(0)}});
      module.open_plugin(open_from,
                         open_from == OPEN_COMMANDLINE ? reinterpret_cast<std::intptr_t>(item.c_str()) : 0);
      report = latest_report();
      if (!again || session.UserLeft()) break;
      transcript.Write({{"entry", JsonString("returned")}});
      status = Combined(status, TellResults(report, transcript, unattended));
      terminal->NextOpening(report);
      // The editor's plugins menu opens it from the editor again; the
      // command line was the way in only once.
      if (open_from == OPEN_COMMANDLINE) open_from = 0;
    }
  }
  if (terminal) terminal->Close();
  LeaveKeyMode();
  transcript.Write({{"entry", JsonString("returned")}});
  status = Combined(status, TellResults(report, transcript, unattended));
  transcript.Close();
  module.Unload();

  if (!script.Empty()) {
    PrintError(std::to_string(script.Left()) + " answer(s) were not used, the first on line " +
               std::to_string(script.Next().line) + ": " + script.Next().Describe());
  }
  // A run stopped by a signal ends as that signal asked, its pages told.
  if (StopSignal() != 0) return 128 + StopSignal();
  return status;
}

}  // namespace
}  // namespace velqo::host

int main(int argc, char** argv) {
  try {
    // The paging gateway is a command of its own (README, "The paging
    // gateway"), in a part of its own that only this command loads.
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return velqo::host::RunGateway(argc - 2, argv + 2, argv[0]);
    return velqo::host::Run(argc, argv);
  } catch (const std::exception& error) {
    velqo::host::PrintError(error.what());
    return 1;
  }
}
