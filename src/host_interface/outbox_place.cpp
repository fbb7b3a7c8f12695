/*
 * Holds two module-wide settings, the outbox folder's name and the keep-only flag.
 */
#include "host_interface/outbox_place.h"

#include "platform/data_folder.h"

namespace velqo {
namespace {

std::string& Name() {
  static std::string name = "outbox";
  return name;
}

bool Keeping = false;

}  // namespace

// The reference is to the stored string itself: a later successful set changes what its holder
// sees.
const std::string& OutboxFolderName() { return Name(); }

bool SetOutboxFolderName(const std::string& name) {
  if (!platform::UsableFileName(name)) return false;
  Name() = name;
  return true;
}

bool KeepingOnly() { return Keeping; }

void SetKeepingOnly(bool keep) { Keeping = keep; }

}  // namespace velqo
