// A host for tests: it fills a real startup block whose services answer from
// a script and record every call, and it calls the plugin's entry points as
// the real host does.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_interface/host_records.h"

namespace velqo::testing {

struct HostCall {
  enum Kind { kMenu, kDialog, kMessage, kSaveScreen, kRestoreScreen, kViewer };
  explicit HostCall(Kind k) : kind(k) {}
  Kind kind;
  // Menu, Dialog, Message: the module number passed.
  int module_number = 0;
  // Menu: position and flags; Dialog, SaveScreen and Viewer: X1, Y1 in x, y
  // and X2, Y2 in width, height.
  int x = 0, y = 0, width = 0, height = 0, max_height = 0;
  uint32_t flags = 0;
  std::string title, bottom, help;
  std::vector<MenuItem> menu_items;
  // Dialog: the items as the plugin filled them, and as the dialog closed.
  std::vector<DialogItem> opened, closed;
  // Message: the texts (title first) and the number of buttons.
  std::vector<std::string> texts;
  int buttons = 0;
  bool help_given = false;
  // Save and restore: the handle.
  HostHandle handle = nullptr;
  // Viewer: the path and whether a title was given.
  std::string path;
  bool title_given = false;
  // What the service returned.
  int result = 0;
};

// How the next dialog is answered: texts and Selected members set, then the
// dialog closes with `press` (-1 for Esc).
struct DialogAnswer {
  std::map<int, std::string> texts;
  std::map<int, int> selected;
  int press = -1;
};

class TestHost {
 public:
  // The module lives in `plugin_dir`; texts come from the language file of `language`.
  explicit TestHost(const std::string& plugin_dir, const std::string& language = "Eng");
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // SetStartupInfo with the filled block.
  void Start();
  StartupInfo& startup() { return startup_; }

  // The entry points, called as the host calls them.
  void OpenFromMenu();
  void OpenFromCommandLine(const std::string& command);
  void OpenFromEditor();
  int Configure();
  PluginInfo GetInfo();

  // Scripts, used in order.
  void AnswerMenu(int choice) { menu_answers_.push_back(choice); }
  void AnswerDialog(DialogAnswer answer) { dialog_answers_.push_back(std::move(answer)); }
  void AnswerButton(int button) { button_answers_.push_back(button); }
  // An unanswered menu returns -1; an unanswered dialog fails the test and
  // returns -1; an unanswered box with buttons returns 0.
  // Drops the answers not used yet (a run that ended before its dialog).
  void ClearAnswers();

  // The editor the plugin is opened from.
  void SetEditor(std::vector<std::string> lines, int cursor_line = 0, int sel_start = -1, int sel_end = -1);

  // Called after each recorded call, with the call; may change the world.
  std::function<void(const HostCall&)> on_call;

  const std::vector<HostCall>& calls() const { return calls_; }
  std::vector<const HostCall*> CallsOf(HostCall::Kind kind) const;
  // Saves not yet restored.
  int OpenScreens() const { return saves_ - restores_; }
  int Saves() const { return saves_; }
  int Restores() const { return restores_; }
  void ClearCalls() { calls_.clear(); }

  // A text of the language file.
  const std::string& Msg(int id) const;
  // The text of every error box shown so far, in order.
  std::vector<std::string> Warnings() const;
  // The lines of every box of pages not delivered shown so far (the title
  // left out), in order.
  std::vector<std::vector<std::string>> Reports() const;
  // The log line of an error report: the title, ": " and the text of `logged`.
  std::string ErrorLogLine(int logged) const;
  const std::string& plugin_dir() const { return plugin_dir_; }
  std::string LogPath() const { return plugin_dir_ + "/send.log"; }
  // The whole log, and its lines without their timestamps or line ends.
  std::string ReadLog() const;
  std::vector<std::string> LogTexts() const;

  // Service bodies, reached from the block's function pointers.
  int DoMenu(int module_number, int x, int y, int max_height, uint32_t flags, const char* title,
             const char* bottom, const char* help, const MenuItem* items, int count);
  int DoDialog(int module_number, int x1, int y1, int x2, int y2, const char* help, DialogItem* items, int count);
  int DoMessage(int module_number, uint32_t flags, const char* help, const char* const* items, int count,
                int buttons);
  HostHandle DoSaveScreen(int x1, int y1, int x2, int y2);
  void DoRestoreScreen(HostHandle handle);
  int DoViewer(const char* path, const char* title, int x1, int y1, int x2, int y2, uint32_t flags);
  int DoEditorControl(int command, void* param);
  const char* DoGetMsg(int module_number, int id);

 private:
  void Record(HostCall call);

  std::string plugin_dir_;
  std::vector<std::string> texts_;
  StartupInfo startup_{};
  std::vector<HostCall> calls_;
  std::vector<int> menu_answers_;
  std::vector<DialogAnswer> dialog_answers_;
  std::vector<int> button_answers_;
  std::vector<std::string> editor_lines_;
  int cursor_line_ = 0, sel_start_ = -1, sel_end_ = -1;
  int saves_ = 0, restores_ = 0;
  std::intptr_t next_screen_ = 1;
};

// The texts of a language file ("Eng" or "Rus") in MsgId order, as bytes.
std::vector<std::string> ReadLanguageFile(const std::string& path);
std::string LanguageFilePath(const std::string& language);

}  // namespace velqo::testing
