// Which outbox folder the runs keep pages in, and whether a send only keeps
// its pages there, as the host tells it. The user's own outbox unless the
// host names another (a paging gateway keeps one of its own, with the same
// files by the same rules); a send that only keeps writes each page as due
// at once and sends nothing, so that the host's own runs of the outbox
// deliver it. The Windows host tells neither; the Linux module learns both
// through its own export (outbox_export.cpp).
#pragma once

#include <string>

namespace velqo {

// The folder's name among the plugin's data folders: "outbox" by default.
const std::string& OutboxFolderName();
// False, changing nothing, for a name that no folder may carry.
bool SetOutboxFolderName(const std::string& name);

bool KeepingOnly();
void SetKeepingOnly(bool keep);

}  // namespace velqo
