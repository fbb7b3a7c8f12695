// Answers the plugin's calls in the terminal, for a person at the keyboard.
//
// The screen is the terminal's standard window, which holds the backdrop and
// the box without buttons shown last; menus, dialogs, boxes with buttons and
// the viewer are layers above it that go when they close (see layers.h).
// Between calls no key is read, so an Esc typed while the plugin sends
// reaches the plugin.
#pragma once

#include <map>
#include <optional>

#include "frontend.h"
#include "help_file.h"
#include "run_report.h"

namespace velqo::host {

class TerminalFrontend final : public Frontend {
 public:
  // F1 in a menu or dialog shows its topic from `help`, when there is one;
  // the host's own words are Russian with `russian`, else English.
  explicit TerminalFrontend(std::optional<HelpFile> help = std::nullopt, bool russian = false);
  ~TerminalFrontend() override;

  // Takes the terminal over and draws the host's backdrop; Close gives it back.
  void Open();
  void Close();

  // Between two openings of the plugin: the screen as the host has it when
  // the plugin has returned (the backdrop alone), the keys typed meanwhile
  // dropped, and, when every page of the opening that returned got through,
  // how many on the bottom line until the next key ("2 pages accepted").
  void NextOpening(const std::optional<RunReport>& last);

  int Menu(const MenuRequest& request) override;
  int Dialog(const DialogRequest& request, const HistoryStore& history) override;
  int Message(const MessageRequest& request) override;
  void SaveScreen(std::intptr_t handle) override;
  bool RestoreScreen(std::intptr_t handle) override;
  bool Viewer(const std::string& path) override;

 private:
  void DrawBase();
  void ShowHelp(const std::string& topic);
  std::optional<HelpFile> help_;
  bool open_ = false;
  // The box without buttons on the backdrop, and what each saved screen had.
  std::optional<MessageRequest> status_;
  std::map<std::intptr_t, std::optional<MessageRequest>> screens_;
};

}  // namespace velqo::host
