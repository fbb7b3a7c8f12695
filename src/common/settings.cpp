#include "common/settings.h"

#include "plugin/forms.h"

namespace velqo {

std::string RasEntry;
std::string RasLogin;
std::string RasPass;

void LoadSettings() {}

bool SaveSetting(const std::string&, const std::string&) { return false; }

void ConfigureSettings() {}

}  // namespace velqo
