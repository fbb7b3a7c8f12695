// Answers the plugin's calls from an answers script, with no terminal.
#pragma once

#include <cstdio>
#include <set>

#include "answer_script.h"
#include "frontend.h"

namespace velqo::host {

class ScriptedFrontend final : public Frontend {
 public:
  // Warning boxes are also written to `warnings` (null: nowhere), so that an
  // unattended run leaves its errors in its output.
  ScriptedFrontend(AnswerScript& script, std::FILE* warnings) : script_(script), warnings_(warnings) {}

  int Menu(const MenuRequest& request) override;
  int Dialog(const DialogRequest& request, const HistoryStore& history) override;
  int Message(const MessageRequest& request) override;
  void SaveScreen(std::intptr_t handle) override { screens_.insert(handle); }
  bool RestoreScreen(std::intptr_t handle) override { return screens_.erase(handle) != 0; }
  bool Viewer(const std::string& path) override;

 private:
  // The next answer; ends the run when the script has none left.
  Answer Take(const std::string& call);
  [[noreturn]] void Misfit(const Answer& answer, const std::string& why) const;

  AnswerScript& script_;
  std::FILE* warnings_;
  std::set<std::intptr_t> screens_;
};

}  // namespace velqo::host
