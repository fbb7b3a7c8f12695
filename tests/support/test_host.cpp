/*
 * Stands in for the host on both sides of the plugin interface. The constructor fills the startup
 * block with free functions that forward to the current TestHost through g_host; Start passes the
 * block to the plugin, and the Open methods and Configure then drive it. Each menu, dialog or
 * message call takes the next scripted answer, if there is one, and is stored through Record,
 * which also runs on_call. Tests queue the answers before they open the plugin and afterwards read
 * the calls, warnings, reports and log.
 */
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "host_interface/msg_ids.h"
#include "plugin/entry_points.h"
#include "support/language_file.h"
#include "support/temp_dir.h"


namespace velqo::testing {
namespace {

constexpr int kModuleNumber = 7;
// The service signatures carry no context pointer, so the forwarding functions find their host
// here. The host constructed last receives the calls, and one must be alive whenever the plugin
// uses a service.
TestHost* g_host = nullptr;

const char* VELQO_STDCALL GetMsgService(int32_t module_number, int32_t id) {
  return g_host->DoGetMsg(module_number, id);
}
// The two unnamed pointer parameters are accepted to match the signature but are neither recorded
// nor written.
int32_t VELQO_STDCALL MenuService(int32_t module_number, int32_t x, int32_t y, int32_t max_height, uint32_t flags,
                                  const char* title, const char* bottom, const char* help, const int32_t*,
                                  int32_t*, const MenuItem* items, int32_t count) {
  return g_host->DoMenu(module_number, x, y, max_height, flags, title, bottom, help, items, count);
}
int32_t VELQO_STDCALL DialogService(int32_t module_number, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                    const char* help, DialogItem* items, int32_t count) {
  return g_host->DoDialog(module_number, x1, y1, x2, y2, help, items, count);
}
int32_t VELQO_STDCALL MessageService(int32_t module_number, uint32_t flags, const char* help,
                                     const char* const* items, int32_t count, int32_t buttons) {
  return g_host->DoMessage(module_number, flags, help, items, count, buttons);
}
HostHandle VELQO_STDCALL SaveScreenService(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return g_host->DoSaveScreen(x1, y1, x2, y2);
}
void VELQO_STDCALL RestoreScreenService(HostHandle handle) { g_host->DoRestoreScreen(handle); }
int32_t VELQO_STDCALL ViewerService(const char* path, const char* title, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, uint32_t flags) {
  return g_host->DoViewer(path, title, x1, y1, x2, y2, flags);
}
int32_t VELQO_STDCALL EditorControlService(int32_t command, void* param) {
  return g_host->DoEditorControl(command, param);
}

// Optional texts may be null, and a std::string must not be built from a null pointer; null and
// empty look the same in the record.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::string LanguageFilePath(const std::string& language) {
  return std::string(VELQO_SOURCE_DIR) + "/lang/Velqo" + language + ".lng";
}

std::vector<std::string> ReadLanguageFile(const std::string& path) { return ReadLanguageTexts(path); }

TestHost::TestHost(const std::string& plugin_dir, const std::string& language)
    : plugin_dir_(plugin_dir), texts_(ReadLanguageFile(LanguageFilePath(language))) {
  g_host = this;
  startup_.StructSize = sizeof(StartupInfo);
  const std::string module = plugin_dir + "/velqo.so";
  // Copies at most one byte less than the array holds. startup_ is zero-initialised, so the last
  // byte stays as the terminator even when the path is cut.
  std::strncpy(startup_.ModuleName, module.c_str(), sizeof startup_.ModuleName - 1);
  startup_.ModuleNumber = kModuleNumber;
  startup_.Menu = MenuService;
  startup_.Dialog = DialogService;
  startup_.Message = MessageService;
  startup_.GetMsg = GetMsgService;
  startup_.SaveScreen = SaveScreenService;
  startup_.RestoreScreen = RestoreScreenService;
  startup_.Viewer = ViewerService;
  startup_.EditorControl = EditorControlService;
}

TestHost::~TestHost() {
  // A host constructed later may have taken the pointer over; it must not be cleared from under
  // that one.
  if (g_host == this) g_host = nullptr;
}

void TestHost::Start() { SetStartupInfo(&startup_); }

void TestHost::OpenFromMenu() { OpenPlugin(0, 0); }

void TestHost::OpenFromCommandLine(const std::string& command) {
  // The text travels as an integer holding its address, valid for as long as the caller's string
  // lives.
  OpenPlugin(OPEN_COMMANDLINE, reinterpret_cast<std::intptr_t>(command.c_str()));
}

void TestHost::OpenFromEditor() { OpenPlugin(OPEN_EDITOR, 0); }

// The leading :: picks the plugin's entry point; without it the name would resolve to this member.
int TestHost::Configure() { return ::Configure(0); }

PluginInfo TestHost::GetInfo() {
  // Zeroed first, so fields the plugin leaves alone read as zero or null instead of leftover
  // memory.
  PluginInfo info{};
  GetPluginInfo(&info);
  return info;
}

void TestHost::SetEditor(std::vector<std::string> lines, int cursor_line, int sel_start, int sel_end) {
  editor_lines_ = std::move(lines);
  cursor_line_ = cursor_line;
  sel_start_ = sel_start;
  sel_end_ = sel_end;
}

// Clears the three answer queues only; recorded calls and the editor contents stay.
void TestHost::ClearAnswers() {
  menu_answers_.clear();
  dialog_answers_.clear();
  button_answers_.clear();
}

// The pointers lead into calls_. Another recorded call or ClearCalls can make them dangle, so use
// them before the plugin runs again.
std::vector<const HostCall*> TestHost::CallsOf(HostCall::Kind kind) const {
  std::vector<const HostCall*> found;
  for (const HostCall& call : calls_) {
    if (call.kind == kind) found.push_back(&call);
  }
  return found;
}

const std::string& TestHost::Msg(int id) const {
  // The result is a reference, so the empty text for an unknown id has to outlive the call.
  static const std::string missing;
  return id >= 0 && id < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(id)] : missing;
}

std::vector<std::string> TestHost::Warnings() const {
  std::vector<std::string> texts;
  for (const HostCall& call : calls_) {
    // The flags must equal FMSG_WARNING exactly; a box with further bits set is not counted.
    // texts[0] is the title, so texts[1] is the first line of the message. Boxes titled
    // MReportTitle are left to Reports.
    if (call.kind == HostCall::kMessage && call.flags == FMSG_WARNING && call.texts.size() > 1 &&
        call.texts[0] != Msg(MReportTitle)) {
      texts.push_back(call.texts[1]);
    }
  }
  return texts;
}

std::vector<std::vector<std::string>> TestHost::Reports() const {
  std::vector<std::vector<std::string>> reports;
  for (const HostCall& call : calls_) {
    if (call.kind == HostCall::kMessage && call.flags == FMSG_WARNING && !call.texts.empty() &&
        call.texts[0] == Msg(MReportTitle)) {
      // Starts at the second text to leave out the title; a box with a title alone gives an empty
      // list.
      reports.emplace_back(call.texts.begin() + 1, call.texts.end());
    }
  }
  return reports;
}

std::string TestHost::ErrorLogLine(int logged) const { return Msg(MErrorTitle) + ": " + Msg(logged); }

std::string TestHost::ReadLog() const { return ReadFile(LogPath()); }

std::vector<std::string> TestHost::LogTexts() const {
  std::vector<std::string> lines;
  const std::string log = ReadLog();
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    // Drops the first 17 bytes, taken as the timestamp; a shorter line is kept whole so that it
    // still shows up in a comparison.
    lines.push_back(line.size() >= 17 ? line.substr(17) : line);
    // Skips CR and LF. After a final line end, at equals the log's size and no empty last line is
    // added; after an unfinished line it passes the size, which ends the loop too.
    at = end + 2;
  }
  return lines;
}

// Stores the call before on_call runs, so the callback finds it in calls() too. The callback runs
// before the service returns to the plugin, which lets a test change things in the middle of a
// run. If it sets off another recorded call, the reference it was given may no longer hold.
void TestHost::Record(HostCall call) {
  calls_.push_back(std::move(call));
  if (on_call) on_call(calls_.back());
}

int TestHost::DoMenu(int module_number, int x, int y, int max_height, uint32_t flags, const char* title,
                     const char* bottom, const char* help, const MenuItem* items, int count) {
  HostCall call(HostCall::kMenu);
  call.module_number = module_number;
  call.x = x;
  call.y = y;
  call.max_height = max_height;
  call.flags = flags;
  call.title = Text(title);
  call.bottom = Text(bottom);
  call.help = Text(help);
  call.menu_items.assign(items, items + count);
  // -1 stands unless an answer is queued, so an unscripted menu closes without a choice.
  call.result = -1;
  if (!menu_answers_.empty()) {
    call.result = menu_answers_.front();
    menu_answers_.erase(menu_answers_.begin());
  }
  // Taken out first because the call is moved into Record, and on_call may clear the list it lands
  // in.
  const int result = call.result;
  Record(std::move(call));
  return result;
}

int TestHost::DoDialog(int module_number, int x1, int y1, int x2, int y2, const char* help, DialogItem* items,
                       int count) {
  HostCall call(HostCall::kDialog);
  call.module_number = module_number;
  call.x = x1;
  call.y = y1;
  call.width = x2;
  call.height = y2;
  call.help = Text(help);
  // Copied before any answer is applied; closed is copied after, so a test can compare what the
  // plugin offered with what it got back.
  call.opened.assign(items, items + count);
  call.result = -1;
  if (dialog_answers_.empty()) {
    // ADD_FAILURE marks the test as failed but lets it go on, and the plugin gets -1 as if Esc had
    // been pressed.
    ADD_FAILURE() << "a dialog opened with no answer scripted (help topic " << call.help << ")";
  } else {
    // A copy, because the erase below destroys the queued element.
    const DialogAnswer answer = dialog_answers_.front();
    dialog_answers_.erase(dialog_answers_.begin());
    for (const auto& [index, text] : answer.texts) {
      // An index outside the dialog is reported and skipped, as writing there would go past the
      // plugin's array. The loop over selected skips such an index without a report.
      if (index < 0 || index >= count) {
        ADD_FAILURE() << "answer sets item " << index << " of a " << count << "-item dialog";
        continue;
      }
      // Writes into the plugin's own items, where it reads the input back. strncpy adds no
      // terminator when the text fills the space, so the last byte is set by hand; longer texts
      // are cut.
      std::strncpy(items[index].Data, text.c_str(), sizeof items[index].Data - 1);
      items[index].Data[sizeof items[index].Data - 1] = '\0';
    }
    for (const auto& [index, value] : answer.selected) {
      if (index >= 0 && index < count) items[index].Selected = value;
    }
    call.result = answer.press;
  }
  call.closed.assign(items, items + count);
  const int result = call.result;
  Record(std::move(call));
  return result;
}

int TestHost::DoMessage(int module_number, uint32_t flags, const char* help, const char* const* items, int count,
                        int buttons) {
  HostCall call(HostCall::kMessage);
  call.module_number = module_number;
  call.flags = flags;
  call.help_given = help != nullptr;
  for (int i = 0; i < count; ++i) call.texts.push_back(Text(items[i]));
  call.buttons = buttons;
  call.result = 0;
  // A box without buttons returns 0 and leaves the queue alone, so an answer waits for the next
  // box that offers a choice.
  if (buttons > 0 && !button_answers_.empty()) {
    call.result = button_answers_.front();
    button_answers_.erase(button_answers_.begin());
  }
  const int result = call.result;
  Record(std::move(call));
  return result;
}

HostHandle TestHost::DoSaveScreen(int x1, int y1, int x2, int y2) {
  HostCall call(HostCall::kSaveScreen);
  call.x = x1;
  call.y = y1;
  call.width = x2;
  call.height = y2;
  // Handles are counter values starting at 1, so they are distinct and differ from null. They are
  // labels, not addresses of anything, and must not be dereferenced.
  call.handle = reinterpret_cast<HostHandle>(next_screen_++);
  ++saves_;
  HostHandle handle = call.handle;
  Record(std::move(call));
  return handle;
}

void TestHost::DoRestoreScreen(HostHandle handle) {
  HostCall call(HostCall::kRestoreScreen);
  call.handle = handle;
  // Counts each restore without matching its handle to a save; OpenScreens compares totals only.
  // The recorded handles show which screen was meant.
  ++restores_;
  Record(std::move(call));
}

int TestHost::DoViewer(const char* path, const char* title, int x1, int y1, int x2, int y2, uint32_t flags) {
  HostCall call(HostCall::kViewer);
  call.x = x1;
  call.y = y1;
  call.width = x2;
  call.height = y2;
  call.path = Text(path);
  call.title_given = title != nullptr;
  call.flags = flags;
  Record(std::move(call));
  // Reports success without opening the file, so a test that cares about the contents reads the
  // path itself, for instance in on_call.
  return 1;
}

// Answers from the lines given to SetEditor and records nothing, so editor queries do not appear
// in calls(). Commands other than the two handled here return 0.
int TestHost::DoEditorControl(int command, void* param) {
  if (command == ECTL_GETINFO) {
    auto* info = static_cast<EditorInfo*>(param);
    info->TotalLines = static_cast<int32_t>(editor_lines_.size());
    return 1;
  }
  if (command != ECTL_GETSTRING) return 0;
  auto* line = static_cast<EditorLine*>(param);
  // -1 asks for the cursor line; other numbers count from 0, and one outside the text returns 0
  // with the record untouched.
  const int n = line->StringNumber == -1 ? cursor_line_ : line->StringNumber;
  if (n < 0 || n >= static_cast<int>(editor_lines_.size())) return 0;
  const std::string& text = editor_lines_[static_cast<std::size_t>(n)];
  // Points into editor_lines_ without copying, so the text holds only until SetEditor replaces the
  // lines.
  line->StringText = text.c_str();
  line->StringEOL = "\n";
  line->StringLength = static_cast<int32_t>(text.size());
  const bool cursor = n == cursor_line_;
  line->SelStart = cursor ? sel_start_ : -1;
  line->SelEnd = cursor ? sel_end_ : -1;
  return 1;
}

// Returns a pointer into texts_, which is not changed after construction, so it stays valid while
// the host lives. Lookups are not recorded, and an unknown id gives an empty text, not null.
const char* TestHost::DoGetMsg(int, int id) {
  static const char kMissing[] = "";
  return id >= 0 && id < static_cast<int>(texts_.size()) ? texts_[static_cast<std::size_t>(id)].c_str() : kMissing;
}

}  // namespace velqo::testing
