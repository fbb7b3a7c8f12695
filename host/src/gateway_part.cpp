#include "gateway_part.h"

#include <dlfcn.h>

#include "error_output.h"
#include "plugin_module.h"

namespace velqo::host {
namespace {

// As a module that will not load (main.cpp's kModuleWontLoad).
constexpr int kPartWontLoad = 3;

}  // namespace

std::string GatewayPartPath() {
  const std::string module = DefaultModulePath();
  return module.substr(0, module.rfind('/') + 1) + "velqo-gateway.so";
}

int RunGateway(int argc, char** argv, const char* program) {
  std::string path = GatewayPartPath();
  // A bare file name would make the loader search its own folders.
  if (path.find('/') == std::string::npos) path = "./" + path;
  // Never closed: the gateway runs until the process ends.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    PrintError("cannot load the gateway " + path + (why != nullptr ? std::string(": ") + why : std::string()));
    return kPartWontLoad;
  }
  using Serve = int (*)(int, const char* const*, const char*);
  auto serve = reinterpret_cast<Serve>(::dlsym(handle, "VelqoServe"));
  if (serve == nullptr) {
    PrintError("the gateway " + path + " has no entry point VelqoServe");
    return kPartWontLoad;
  }
  return serve(argc, argv, program);
}

}  // namespace velqo::host
