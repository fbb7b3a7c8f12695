// The four functions that the module exports to the host.
#pragma once

#include "host_interface/host_records.h"

extern "C" {
VELQO_EXPORT void VELQO_STDCALL SetStartupInfo(const StartupInfo* Info);
VELQO_EXPORT void VELQO_STDCALL GetPluginInfo(PluginInfo* Info);
VELQO_EXPORT HostHandle VELQO_STDCALL OpenPlugin(int32_t OpenFrom, std::intptr_t Item);
VELQO_EXPORT int32_t VELQO_STDCALL Configure(int32_t ItemNumber);
}
