// The four functions that the host calls. Nothing thrown inside the plugin
// may reach the host, so each body is fenced.
#include <cstring>

#include "forms/configure_dialog.h"
#include "host_interface/module_state.h"
#include "plugin/entry_points.h"
#include "plugin/open_plugin.h"

namespace {

const char* const kPluginMenuStrings[] = {"Velqo. Version 1.2"};

}  // namespace

extern "C" {

VELQO_EXPORT void VELQO_STDCALL SetStartupInfo(const StartupInfo* Info) {
  if (Info == nullptr) return;
  // The record is copied, so nothing here holds on to `Info` after the call; kStartupInfoCopySize
  // bounds how much is read from it.
  std::memcpy(&velqo::Startup, Info, kStartupInfoCopySize);
}

VELQO_EXPORT void VELQO_STDCALL GetPluginInfo(PluginInfo* Info) {
  if (Info == nullptr) return;
  Info->StructSize = sizeof(PluginInfo);
  Info->Flags = PF_EDITOR;
  Info->DiskMenuStrings = nullptr;
  Info->DiskMenuNumbers = nullptr;
  Info->DiskMenuStringsNumber = 0;
  // The host gets a pointer, not a copy, so the array has static storage. Both menus share its one
  // string, and each count must match its length.
  Info->PluginMenuStrings = kPluginMenuStrings;
  Info->PluginMenuStringsNumber = 1;
  Info->PluginConfigStrings = kPluginMenuStrings;
  Info->PluginConfigStringsNumber = 1;
  Info->CommandPrefix = "pager";
}

VELQO_EXPORT HostHandle VELQO_STDCALL OpenPlugin(int32_t OpenFrom, std::intptr_t Item) {
  try {
    velqo::OpenPluginFrom(OpenFrom, Item);
  } catch (...) {
  }
  // Reached after a normal run and after a caught exception alike, so the handle tells no failure.
  // Results stored before a throw stay readable through LastRunOutput.
  return InvalidHostHandle();
}

VELQO_EXPORT int32_t VELQO_STDCALL Configure(int32_t) {
  try {
    velqo::ConfigureSettings();
  } catch (...) {
  }
  return -1;
}

}  // extern "C"
