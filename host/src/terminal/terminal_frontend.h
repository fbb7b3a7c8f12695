// Answers the plugin's calls in the terminal, for a person at the keyboard.
//
// The screen is the terminal's standard window: boxes without buttons are
// drawn onto it and stay; menus, dialogs, boxes with buttons and the viewer
// are panels above it that go when they close. Between calls no key is read,
// so an Esc typed while the plugin sends reaches the plugin.
#pragma once

#include <ncurses.h>

#include <map>
#include <optional>

#include "frontend.h"
#include "help_file.h"

namespace velqo::host {

class TerminalFrontend final : public Frontend {
 public:
  // F1 in a menu or dialog shows its topic from `help`, when there is one.
  explicit TerminalFrontend(std::optional<HelpFile> help = std::nullopt) : help_(std::move(help)) {}
  ~TerminalFrontend() override;

  // Takes the terminal over and draws the host's backdrop; Close gives it back.
  void Open();
  void Close();

  int Menu(const MenuRequest& request) override;
  int Dialog(const DialogRequest& request, const HistoryStore& history) override;
  int Message(const MessageRequest& request) override;
  void SaveScreen(std::intptr_t handle) override;
  bool RestoreScreen(std::intptr_t handle) override;
  bool Viewer(const std::string& path) override;

 private:
  void DrawBackdrop();
  void ShowHelp(const std::string& topic);
  std::optional<HelpFile> help_;
  std::map<std::intptr_t, WINDOW*> screens_;
};

}  // namespace velqo::host
