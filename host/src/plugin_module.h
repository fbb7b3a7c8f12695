// The plugin module, loaded as the host loads it, with its entry points.
#pragma once

#include <string>

#include "host_interface/host_records.h"

namespace velqo::host {

class PluginModule {
 public:
  PluginModule() = default;
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // Loads the module at `path`; false with `error` filled when it will not load.
  bool Load(const std::string& path, std::string* error);
  // Looks the entry points up; false with `error` naming the first one missing
  // among those needed (SetStartupInfo, GetPluginInfo, and OpenPlugin or Configure).
  bool Bind(bool need_configure, std::string* error);

  PluginSetStartupInfo set_startup_info = nullptr;
  PluginGetPluginInfo get_plugin_info = nullptr;
  PluginOpenPlugin open_plugin = nullptr;
  PluginConfigure configure = nullptr;
  // The Linux module's own export: what the latest opening did (see
  // run_report.h). Null for a module without it.
  const char* (*run_report)() = nullptr;
  // The Linux module's own export that learns the kind of run: "interactive",
  // "answers" or "unattended"; 1 when taken. Null for a module without it.
  int (*set_run_kind)(const char* kind) = nullptr;
  // And the one that has each line of the send log echoed as it is written
  // (UTF-8, no line end); null to stop. Null for a module without it.
  void (*set_log_echo)(void (*echo)(const char* line)) = nullptr;
  void (*set_notices)(void (*note)(const char* text)) = nullptr;
  // The Linux module's own export that names the outbox folder of the runs
  // from now on, and whether a one-line send only keeps its pages there,
  // due at once, without sending them (the paging gateway); 1 when taken.
  int (*set_outbox)(const char* folder, int keep_only) = nullptr;
  // And the one that asks the run under way to stop, safe in a signal
  // handler. Null for a module without it.
  void (*stop)() = nullptr;

  void Unload();

 private:
  void* handle_ = nullptr;
};

// The module that goes with the program at `program_path`: ../lib/velqo/velqo.so
// from its folder when there is one (an installed program in PREFIX/bin),
// else velqo.so beside it (a build folder).
std::string ModulePathFor(const std::string& program_path);

// The module that goes with the running program.
std::string DefaultModulePath();

}  // namespace velqo::host
