/*
 * Defines the shared state, zeroed or empty at load so that unset services read as null.
 */
#include "host_interface/module_state.h"

namespace velqo {

StartupInfo Startup{};
std::string PluginDir;
std::string EditorText;
DialogItem DialogItems[kMaxDialogItems]{};
const char* MessageLines[kMaxMessageLines]{};
HostHandle SavedScreen = nullptr;

}  // namespace velqo
