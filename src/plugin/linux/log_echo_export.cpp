// The Linux module's export through which our terminal host has each line
// of the send log shown as it is written (velqo --verbose): `echo` is called
// with the line in UTF-8, its timestamp first and no line end; null stops
// it. The Windows DLL keeps to the four entry points of its host.
#include "host_interface/host_records.h"
#include "log/send_log.h"

extern "C" {

VELQO_EXPORT void VelqoSetLogEcho(void (*echo)(const char* line)) { velqo::SetLogEcho(echo); }

}  // extern "C"
