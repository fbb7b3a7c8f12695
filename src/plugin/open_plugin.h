// What one opening of the plugin does.
#pragma once

#include <cstdint>
#include <string>

namespace velqo {

// Works out PluginDir and EditorText, runs a command-line verb, then the main menu.
void OpenPluginFrom(int32_t open_from, std::intptr_t item);

// The selected text of the editor's cursor line, or else the whole text.
std::string CaptureEditorText();

// Runs what a command-line verb names; false for no verb.
bool RunVerb(const std::string& command);

// The main menu, one item per route; the chosen one runs.
void ShowMainMenu();

}  // namespace velqo
