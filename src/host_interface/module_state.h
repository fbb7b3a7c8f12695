// The plugin's module-level state: one instance each, alive from load to
// unload, touched only on the host's thread.
#pragma once

#include <string>

#include "host_interface/host_records.h"

namespace velqo {

// The largest dialog: the SNPP form with the four items of its login.
inline constexpr int kMaxDialogItems = 44;
// A box holds its title, its lines and its buttons: room for a report of
// several pages, or the usage of the route with the most options under an
// error, on a screen of 25 rows.
inline constexpr int kMaxMessageLines = 18;

// The copy of the host's startup block; the only road to the host's services.
extern StartupInfo Startup;
// The module's directory, with its trailing separator.
extern std::string PluginDir;
// The text taken from the editor at this opening; empty otherwise.
extern std::string EditorText;
// The one array that every dialog fills.
extern DialogItem DialogItems[kMaxDialogItems];
// The texts of the box being shown.
extern const char* MessageLines[kMaxMessageLines];
// The handle of the saved screen.
extern HostHandle SavedScreen;

}  // namespace velqo
