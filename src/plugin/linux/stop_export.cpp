// The Linux module's export through which our terminal host, on a signal
// that ends it (SIGTERM, SIGINT, SIGHUP), asks the run under way to stop: the
// step under way ends at once, as its wait ended, and the send ends as at
// Esc, with every page's result in the outbox. Safe to call from a signal
// handler. The Windows DLL keeps to the four entry points of its host.
#include "host_interface/host_records.h"
#include "platform/platform.h"

extern "C" {

VELQO_EXPORT void VelqoStop() { velqo::platform::RequestStop(); }

}  // extern "C"
