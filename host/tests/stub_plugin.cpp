// A module that is no complete plugin: it has SetStartupInfo and
// GetPluginInfo but neither OpenPlugin nor Configure.
#include "host_interface/host_records.h"

extern "C" {
VELQO_EXPORT void SetStartupInfo(const StartupInfo*) {}
VELQO_EXPORT void GetPluginInfo(PluginInfo* info) { *info = PluginInfo{}; }
}
