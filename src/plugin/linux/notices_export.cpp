// The Linux module's export through which our terminal host has the
// plugin's notices written on its error output (host_interface/notices.h):
// `note` is called with one notice, no line end; null stops them. The
// Windows DLL keeps to the four entry points of its host.
#include "host_interface/host_records.h"
#include "host_interface/notices.h"

extern "C" {

VELQO_EXPORT void VelqoSetNotices(void (*note)(const char* text)) { velqo::SetNoticeSink(note); }

}  // extern "C"
