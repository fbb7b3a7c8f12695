// The three dial-up settings, kept in the per-user settings store.
#pragma once

#include <string>

namespace velqo {

// The key under the current user that holds the settings.
inline constexpr const char kSettingsKey[] = "Software\\Far\\Plugins\\Velqo\\";

extern std::string RasEntry;
extern std::string RasLogin;
extern std::string RasPass;

// Reads the three settings into RasEntry, RasLogin and RasPass.
void LoadSettings();
// Writes one text value under the settings key; false when it was not stored.
bool SaveSetting(const std::string& name, const std::string& text);

}  // namespace velqo
