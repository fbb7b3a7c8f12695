/*
 * Fills and reads items of the shared DialogItems array, which ShowDialog hands to the host.
 * FillFromLayout zeroes the items before placing them, so whatever a form sets must come after it.
 * An index must stay below kMaxDialogItems, and a count must not exceed it.
 */
#include "host_interface/dialog_items.h"

#include <cstring>

#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"

namespace velqo {

void ClearDialog(int count) { std::memset(DialogItems, 0, sizeof(DialogItem) * static_cast<std::size_t>(count)); }

void FillFromLayout(const ItemLayout* layout, int count) {
  ClearDialog(count);
  for (int i = 0; i < count; ++i) {
    const ItemLayout& item = layout[i];
    PlaceItem(i, item.type, item.x1, item.y1, item.x2, item.y2);
    if (item.msg != kNoText) SetItemMsg(i, item.msg);
    if (item.history != nullptr) SetItemHistory(i, item.history);
  }
}

DialogItem& PlaceItem(int index, int32_t type, int x1, int y1, int x2, int y2) {
  DialogItem& item = DialogItems[index];
  item.Type = type;
  item.X1 = x1;
  item.Y1 = y1;
  item.X2 = x2;
  item.Y2 = y2;
  return item;
}

void SetItemText(int index, const std::string& text) {
  CopyField(DialogItems[index].Data, sizeof DialogItems[index].Data, text);
}

void SetItemMsg(int index, int msg) { SetItemText(index, LocalText(msg)); }

// Clears the whole field, since a shorter text written over a longer one leaves the old tail
// behind its terminating zero.
void WipeItemText(int index) { std::memset(DialogItems[index].Data, 0, sizeof DialogItems[index].Data); }

void SetItemHistory(int index, const char* name) {
  DialogItems[index].Flags |= DIF_HISTORY;
  DialogItems[index].History = name;
}

std::string ItemText(int index) {
  const char* data = DialogItems[index].Data;
  // The bounded length keeps the read inside Data even when no terminating zero is there.
  return std::string(data, strnlen(data, sizeof DialogItems[index].Data));
}

bool ItemChecked(int index) { return DialogItems[index].Selected == 1; }

std::string ItemTextOrDefault(int index, const char* fallback) {
  if (ItemText(index).empty()) SetItemText(index, fallback);
  return ItemText(index);
}

void StartFocusedGroup(int index) {
  DialogItems[index].Selected = 1;
  DialogItems[index].Focus = -1;
  // Replaces the flags instead of adding to them, so other flags must be set afterwards.
  DialogItems[index].Flags = DIF_GROUP;
}

}  // namespace velqo
