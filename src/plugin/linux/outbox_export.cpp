// The Linux module's export through which our terminal host names the
// outbox folder of the runs from now on (host_interface/outbox_place.h), and
// whether a page in one line only keeps its pages there, due at once,
// without sending them: the paging gateway of `velqo serve` keeps what it
// takes so, and sends it with the runs of that outbox. The Windows DLL keeps
// to the four entry points of its host, and its outbox is the user's.
#include "host_interface/host_records.h"
#include "host_interface/outbox_place.h"

extern "C" {

// 1 when taken; 0 for a folder name that no folder may carry (or null),
// which leaves both as they were.
VELQO_EXPORT int VelqoSetOutbox(const char* folder, int keep_only) {
  if (folder == nullptr || !velqo::SetOutboxFolderName(folder)) return 0;
  velqo::SetKeepingOnly(keep_only != 0);
  return 1;
}

}  // extern "C"
