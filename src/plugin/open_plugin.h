// What one opening of the plugin does.
#pragma once

#include <cstdint>
#include <string>

namespace velqo {

// Works out PluginDir and EditorText, runs a command-line verb, then the main menu.
void OpenPluginFrom(int32_t open_from, std::intptr_t item);

// The module's directory: the module path cut after its last separator.
std::string ModuleDirectory(const char* module_name, std::size_t capacity, char separator);
// Sets PluginDir from the module path of the startup block.
void WorkOutPluginDir();

// The selected text of the editor's cursor line, or else the whole text.
std::string CaptureEditorText();

// Runs the form or viewer that a command-line verb names; false for no verb.
bool RunVerb(const std::string& command);

void ShowMainMenu();
// "send.log" (beside the module, or in the user's folder for an installed
// one) in the host's viewer.
void ViewLog();

}  // namespace velqo
