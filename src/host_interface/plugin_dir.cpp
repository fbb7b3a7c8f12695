/*
 * Derives PluginDir from the startup block's module path, so the block must be filled in first.
 */
#include "host_interface/plugin_dir.h"

#include <cstring>

#include "host_interface/module_state.h"
#include "platform/platform.h"

namespace velqo {

std::string ModuleDirectory(const char* module_name, std::size_t capacity, char separator) {
  // The length is bounded by the capacity, so a name filling the buffer needs no terminating null.
  const std::string path(module_name, strnlen(module_name, capacity));
  const std::size_t cut = path.rfind(separator);
  // The separator stays on: with '/', "/a/b.so" gives "/a/".
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void WorkOutPluginDir() {
  PluginDir = ModuleDirectory(Startup.ModuleName, sizeof Startup.ModuleName,
                              platform::Current().files->DirectorySeparator());
}

}  // namespace velqo
