/*
 * Loads the plugin's shared library, finds its entry points and works out where the library lies.
 * Load comes first, then Bind, which looks names up in the handle that Load left; only then may
 * the function pointers be called. Unload closes the handle and clears the pointers together.
 */
#include "plugin_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace velqo::host {

PluginModule::~PluginModule() { Unload(); }

bool PluginModule::Load(const std::string& path, std::string* error) {
  // The earlier module goes first, so a failed load leaves the object empty, not with the old
  // module.
  Unload();
  // A bare file name would make the loader search its own folders.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a run; RTLD_LOCAL
  // keeps the module's symbols from libraries loaded later.
  handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    *error = why != nullptr ? why : "cannot load " + path;
    return false;
  }
  return true;
}

bool PluginModule::Bind(bool need_configure, std::string* error) {
  auto find = [&](const char* name) -> void* {
    ::dlerror();
    return ::dlsym(handle_, name);
  };
  set_startup_info = reinterpret_cast<PluginSetStartupInfo>(find("SetStartupInfo"));
  get_plugin_info = reinterpret_cast<PluginGetPluginInfo>(find("GetPluginInfo"));
  open_plugin = reinterpret_cast<PluginOpenPlugin>(find("OpenPlugin"));
  configure = reinterpret_cast<PluginConfigure>(find("Configure"));
  // From here to VelqoStop the exports are optional: a null is no error, so each pointer must be
  // tested before a call.
  run_report = reinterpret_cast<const char* (*)()>(find("VelqoRunReport"));
  set_run_kind = reinterpret_cast<int (*)(const char*)>(find("VelqoSetRunKind"));
  set_log_echo = reinterpret_cast<void (*)(void (*)(const char*))>(find("VelqoSetLogEcho"));
  set_notices = reinterpret_cast<void (*)(void (*)(const char*))>(find("VelqoSetNotices"));
  set_outbox = reinterpret_cast<int (*)(const char*, int)>(find("VelqoSetOutbox"));
  stop = reinterpret_cast<void (*)()>(find("VelqoStop"));
  // Only the opening that this run needs is demanded: a module without Configure binds when
  // need_configure is false.
  const char* missing = nullptr;
  if (set_startup_info == nullptr) {
    missing = "SetStartupInfo";
  } else if (get_plugin_info == nullptr) {
    missing = "GetPluginInfo";
  } else if (need_configure ? configure == nullptr : open_plugin == nullptr) {
    missing = need_configure ? "Configure" : "OpenPlugin";
  }
  if (missing != nullptr) {
    *error = std::string("the module has no entry point ") + missing;
    return false;
  }
  return true;
}

void PluginModule::Unload() {
  // The pointers lead into the module's code, so none may outlive the handle. A second call finds
  // null and closes nothing.
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
  set_startup_info = nullptr;
  get_plugin_info = nullptr;
  open_plugin = nullptr;
  configure = nullptr;
  run_report = nullptr;
  set_run_kind = nullptr;
  set_log_echo = nullptr;
  set_notices = nullptr;
  set_outbox = nullptr;
  stop = nullptr;
}

std::string ModulePathFor(const std::string& program_path) {
  // Without a slash, rfind gives npos, and npos + 1 is 0: the folder is empty. "/opt/bin/velqo"
  // gives "/opt/bin/".
  const std::string folder = program_path.substr(0, program_path.rfind('/') + 1);
  const std::string installed = folder + "../lib/velqo/velqo.so";
  struct stat info {};
  if (!folder.empty() && ::stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return installed;
  return folder + "velqo.so";
}

std::string DefaultModulePath() {
  char self[PATH_MAX];
  // readlink writes no closing zero, so the string is built from the length n.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "velqo.so";
  return ModulePathFor(std::string(self, static_cast<std::size_t>(n)));
}

}  // namespace velqo::host
