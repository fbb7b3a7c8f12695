// The Linux module's export through which our terminal host tells the kind
// of run it opens the plugin for (host_interface/run_kind.h): "interactive"
// (a person in the terminal), "answers" (an answers file) or "unattended"
// (a page in one line, --retry, --outbox). The kind holds for every opening
// and Configure after the call, until the next call. The Windows DLL keeps
// to the four entry points of its host, and its runs are interactive.
#include "host_interface/host_records.h"
#include "host_interface/run_kind.h"

extern "C" {

// 1 when the kind was taken; 0 for a word that names none (or null), which
// leaves the kind as it was.
VELQO_EXPORT int VelqoSetRunKind(const char* kind) {
  if (kind == nullptr) return 0;
  const std::optional<velqo::RunKind> known = velqo::RunKindFromWord(kind);
  if (!known) return 0;
  velqo::SetRunKind(*known);
  return 1;
}

}  // extern "C"
