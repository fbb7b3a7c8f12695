// The paging gateway of `velqo serve` is a part of its own, loaded only when
// that command runs: its libraries (the HTTP server with its TLS, TOML,
// JSON) would otherwise be loaded, and paid for, by every run of velqo.
#pragma once

#include <string>

namespace velqo::host {

// The gateway's part that goes with the module folder of the running
// program: velqo-gateway.so beside the default module.
std::string GatewayPartPath();

// Loads the gateway's part and runs `velqo serve` with the arguments after
// "serve"; its exit status, or 3 with the reason on the error output when
// the part will not load.
int RunGateway(int argc, char** argv, const char* program);

}  // namespace velqo::host
