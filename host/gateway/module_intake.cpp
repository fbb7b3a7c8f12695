/*
 * Loads the module into this process and has it keep one send at a time. Load resolves the path,
 * finds the language file, binds the module, and gives it the startup block and the outbox folder;
 * Keep works only after that has succeeded. Keep joins the words into a command line and opens the
 * module with it, then draws its answer from two sources: the run report says what became of each
 * page, and the messages gathered by GatewayFrontend say why. One mutex covers loading and
 * sending.
 */
#include "module_intake.h"

#include <climits>
#include <cstdlib>
#include <optional>

#include "command_line/command_words.h"
#include "cp866_text.h"
#include "frontend.h"
#include "history_store.h"
#include "host_session.h"
#include "language_file.h"
#include "plugin_module.h"
#include "run_report.h"
#include "transcript.h"

namespace velqo::gateway {
namespace {

// Nobody watches the gateway's sends: menus and dialogs are closed at once,
// a box takes its first button, and what a box says is kept as the reason
// for the caller.
class GatewayFrontend final : public host::Frontend {
 public:
  std::vector<std::string> said;

  int Menu(const host::MenuRequest& /*request*/) override { return -1; }
  int Dialog(const host::DialogRequest& /*request*/, const host::HistoryStore& /*history*/) override { return -1; }
  int Message(const host::MessageRequest& request) override {
    std::string text;
    for (const std::string& line : request.lines) {
      const std::string utf8 = host::Cp866ToUtf8(line);
      // Empty lines are dropped and the rest joined, so a box with the lines "Error", "" and "No
      // route" is kept as "Error: No route".
      if (!utf8.empty()) text += (text.empty() ? "" : ": ") + utf8;
    }
    if (!text.empty()) said.push_back(text);
    return 0;
  }
  void SaveScreen(std::intptr_t /*handle*/) override {}
  bool RestoreScreen(std::intptr_t /*handle*/) override { return true; }
  bool Viewer(const std::string& /*path*/) override { return false; }
};

}  // namespace

// Members are destroyed in reverse order, so the session goes before the history, transcript,
// frontend and language it was built from, and the module goes last. Keep that order when adding a
// member.
struct ModuleIntake::Loaded {
  host::PluginModule module;
  std::optional<host::LanguageFile> language;
  GatewayFrontend frontend;
  host::Transcript transcript;
  std::unique_ptr<host::HistoryStore> history;
  std::unique_ptr<host::HostSession> session;
  StartupInfo block{};
};

// Both are defaulted here, where Loaded is a complete type, because unique_ptr needs that to
// delete it.
ModuleIntake::ModuleIntake() = default;
ModuleIntake::~ModuleIntake() = default;

bool ModuleIntake::Load(const std::string& program, const std::string& plugin, const std::string& outbox_folder,
                        std::string* why) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto loaded = std::make_unique<Loaded>();
  const std::string given = plugin.empty() ? host::ModulePathFor(program) : plugin;
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) {
    *why = "cannot find the module " + given;
    return false;
  }
  module_path_ = resolved;
  // realpath gave an absolute path, so there is a slash to find; the + 1 keeps it, and
  // "/opt/m/a.so" gives "/opt/m/".
  const std::string module_dir = module_path_.substr(0, module_path_.rfind('/') + 1);
  // The gateway's texts for callers are English, whatever the locale.
  loaded->language = host::FindLanguageFile(module_dir, "English");
  if (!loaded->language) {
    *why = "no English language file beside the module in " + module_dir;
    return false;
  }
  std::string error;
  if (!loaded->module.Load(module_path_, &error) || !loaded->module.Bind(false, &error)) {
    *why = "cannot load the module: " + error;
    return false;
  }
  // These are called below and in Keep with no further check for null.
  if (loaded->module.run_report == nullptr || loaded->module.set_run_kind == nullptr ||
      loaded->module.set_outbox == nullptr) {
    *why = "the module " + module_path_ + " cannot keep pages for a gateway (an older version)";
    return false;
  }
  loaded->history = std::make_unique<host::HistoryStore>(host::HistoryStore::DefaultDir(), nullptr);
  loaded->session = std::make_unique<host::HostSession>(loaded->frontend, loaded->transcript, *loaded->history,
                                                        *loaded->language, nullptr);
  loaded->block = loaded->session->Block(module_path_, 0);
  // The module gets the address of a block inside the heap object, which stays the same when the
  // unique_ptr is moved into loaded_.
  loaded->module.set_startup_info(&loaded->block);
  PluginInfo info{};
  loaded->module.get_plugin_info(&info);
  loaded->module.set_run_kind("unattended");
  if (loaded->module.set_outbox(outbox_folder.c_str(), 1) != 1) {
    *why = "the module does not take the outbox folder " + outbox_folder;
    return false;
  }
  // Set last, so a Load that fails on the way leaves loaded_ as it was.
  loaded_ = std::move(loaded);
  return true;
}

IntakeResult ModuleIntake::Keep(const std::vector<std::string>& words) {
  IntakeResult result;
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + QuotedWord(word);
  const host::OutsideText text = host::Cp866FromOutside(command);
  std::lock_guard<std::mutex> hold(mutex_);
  if (!loaded_) {
    result.why = "the module is not loaded";
    return result;
  }
  // Messages pile up in the frontend, so they are cleared for each send; otherwise an earlier
  // send's reason would be told to this caller.
  loaded_->frontend.said.clear();
  loaded_->session->StartOpening();
  // The module receives a bare pointer into `text`, which therefore has to outlive this call.
  loaded_->module.open_plugin(OPEN_COMMANDLINE, reinterpret_cast<std::intptr_t>(text.cp866.c_str()));
  const std::optional<host::RunReport> report = host::ReadRunReport(loaded_->module.run_report());
  std::string said;
  for (const std::string& line : loaded_->frontend.said) said += (said.empty() ? "" : "; ") + line;
  if (!report) {
    result.why = "the module gave no report";
    return result;
  }
  // Only this case sets bad_input, which tells the caller that the send itself was at fault; the
  // other failures leave it false.
  if (report->stopped == "refused") {
    result.bad_input = true;
    result.why = said.empty() ? "the route refused the page" : said;
    return result;
  }
  for (const host::ReportedPage& page : report->pages) {
    if (page.fate != "queued" || page.entry.empty()) {
      result.why = said.empty() ? "a page could not be kept" : said;
      // Cleared because the loop below lists the kept pages afresh, those after the failed one
      // too. With pages kept, failed, kept, the outer loop stops at the second, yet both entry
      // files are returned, and OutboxQueue::Keep can remove them.
      result.entries.clear();
      // What was kept of a send that is refused goes with it.
      for (const host::ReportedPage& kept : report->pages) {
        if (!kept.entry.empty()) result.entries.push_back({kept.pager, kept.part, kept.entry});
      }
      return result;
    }
    result.entries.push_back({host::Cp866ToUtf8(page.pager), host::Cp866ToUtf8(page.part), page.entry});
  }
  // Reached with nothing when the report holds no pages at all, which must not count as success.
  if (result.entries.empty()) {
    result.why = said.empty() ? "the send kept no page" : said;
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace velqo::gateway
