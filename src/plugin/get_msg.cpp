/*
 * Fetches localized texts from the host, with an empty string in place of null.
 */
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"

namespace velqo {

const char* GetMsg(int id) {
  if (Startup.GetMsg == nullptr) return "";
  // The mask limits the number to 0..127, which leaves every MsgId unchanged.
  const char* text = Startup.GetMsg(Startup.ModuleNumber, id & 0x7F);
  return text != nullptr ? text : "";
}

}  // namespace velqo
