// Where the module lives: PluginDir, worked out from the startup block.
#pragma once

#include <cstddef>
#include <string>

namespace velqo {

// The module's directory: the module path cut after its last separator.
std::string ModuleDirectory(const char* module_name, std::size_t capacity, char separator);
// Sets PluginDir from the module path of the startup block.
void WorkOutPluginDir();

}  // namespace velqo
