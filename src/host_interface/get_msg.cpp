/*
 * Fetches localized texts, giving an empty string for a missing one; the mask would turn 130 into
 * 2, so LocalText sends such numbers whole.
 */
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"

namespace velqo {

const char* GetText(int id) {
  if (Startup.GetMsg == nullptr) return "";
  const char* text = Startup.GetMsg(Startup.ModuleNumber, id);
  return text != nullptr ? text : "";
}

const char* GetMsg(int id) { return GetText(id & 0x7F); }

const char* LocalText(int id) { return id < 128 ? GetMsg(id) : GetText(id); }

}  // namespace velqo
