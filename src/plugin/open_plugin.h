// What one opening of the plugin does.
#pragma once

#include <cstdint>
#include <string>

#include "results/send_results.h"

namespace velqo {

// Works out PluginDir and EditorText, runs a command-line verb, then the main menu.
void OpenPluginFrom(int32_t open_from, std::intptr_t item);

// What the latest opening did; empty before the first.
const RunOutput& LastRunOutput();

enum class VerbRun {
  kNone,     // the text names nothing
  kVerb,     // a verb ran: the main menu follows
  kCommand,  // a verb ran with the words after it: no menu follows
};

// Runs what the command text names. What it did goes into `output`.
VerbRun RunVerb(const std::string& command, RunOutput* output);

// The main menu, one item per route; the chosen one runs, and what it did
// goes into `output`.
void ShowMainMenu(RunOutput* output);

}  // namespace velqo
