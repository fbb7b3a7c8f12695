// Answers the plugin's calls in a run that nobody watches (--retry,
// --outbox, a one-line send, pager:logfile into a pipe): no status box is
// drawn, a box with buttons takes its default button, every error and report
// box is written to the error output, a file to view is written whole to the
// standard output, and a menu or dialog, which only a person could answer,
// ends the run.
#pragma once

#include <cstdio>
#include <set>

#include "frontend.h"

namespace velqo::host {

// The status of a run ended by a call it cannot answer: as when answers run out.
inline constexpr int kNothingAnswers = 5;

class UnattendedFrontend final : public Frontend {
 public:
  UnattendedFrontend(std::FILE* errors, std::FILE* output) : errors_(errors), output_(output) {}

  int Menu(const MenuRequest& request) override;
  int Dialog(const DialogRequest& request, const HistoryStore& history) override;
  int Message(const MessageRequest& request) override;
  void SaveScreen(std::intptr_t handle) override { screens_.insert(handle); }
  bool RestoreScreen(std::intptr_t handle) override { return screens_.erase(handle) != 0; }
  // The file's bytes as they are; a file that does not exist yet (no log
  // before the first send) writes nothing. One that cannot be read ends the
  // run with status 1.
  bool Viewer(const std::string& path) override;

 private:
  std::FILE* errors_;
  std::FILE* output_;
  std::set<std::intptr_t> screens_;
};

// A warning box on the error output: "velqo: Title: first line", then each
// further line on a line of its own, indented by two blanks.
void WriteWarning(std::FILE* out, const MessageRequest& request);

}  // namespace velqo::host
