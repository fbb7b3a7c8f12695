// The host's side of the startup block: the services that the plugin calls
// through its function pointers, answered by a frontend, recorded in the
// transcript, with the edits' history lists kept between runs.
#pragma once

#include <functional>
#include <string>

#include "editor_document.h"
#include "frontend.h"
#include "history_store.h"
#include "host_interface/host_records.h"
#include "language_file.h"
#include "transcript.h"

namespace velqo::host {

// The editor that the plugin reads its text from, found when it first asks;
// null for none.
using EditorSource = std::function<const EditorDocument*()>;

class HostSession {
 public:
  HostSession(Frontend& frontend, Transcript& transcript, HistoryStore& history, const LanguageFile& language,
              EditorSource editor);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // A startup block whose services reach this session. Only one session is
  // reachable at a time: the latest made.
  StartupInfo Block(const std::string& module_path, int module_number) const;

  // Called before the program ends from inside a call (the terminal is given back).
  std::function<void()> before_exit;

  // Service bodies.
  const char* GetMsg(int id) const;
  int Menu(const MenuRequest& request, const char* help);
  int Dialog(const DialogRequest& request, const char* help);
  int Message(const MessageRequest& request, const char* help);
  HostHandle SaveScreen(int x1, int y1, int x2, int y2);
  void RestoreScreen(HostHandle handle);
  int Viewer(const char* path, const char* title, int x1, int y1, int x2, int y2, uint32_t flags);
  int EditorControl(int command, void* param) const;

  // Ends the program from inside a call: the terminal is given back, the
  // reason printed, the transcript closed.
  [[noreturn]] void EndRun(const RunEnd& end);

  // Before each opening of the plugin.
  void StartOpening() { asked_ = left_main_menu_ = false; }
  // True when the opening that returned leaves the user nothing more to do
  // with the plugin: their last answer was Esc in its main menu (the menu
  // whose help is the plugin's contents), or it asked nothing at all.
  bool UserLeft() const { return left_main_menu_ || !asked_; }

 private:
  Frontend& frontend_;
  Transcript& transcript_;
  HistoryStore& history_;
  const LanguageFile& language_;
  EditorSource editor_;
  std::intptr_t next_screen_ = 1;
  // Of the opening that runs: whether it asked anything (a menu, dialog,
  // box with buttons or viewer), and whether the last answer left its main menu.
  bool asked_ = false;
  bool left_main_menu_ = false;
};

}  // namespace velqo::host
