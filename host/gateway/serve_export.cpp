// The gateway's one export: `velqo serve` loads this part when it runs (its
// HTTP server, TOML and JSON libraries come with it), so that every other
// run of velqo starts without them.
#include <string>
#include <vector>

#include "serve.h"

extern "C" __attribute__((visibility("default"))) int VelqoServe(int argc, const char* const* argv,
                                                                 const char* program) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return velqo::gateway::ServeMain(args, program != nullptr ? program : "velqo");
}
