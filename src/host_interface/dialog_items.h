// Filling the shared DialogItems array for a form.
#pragma once

#include <cstdint>
#include <string>

#include "host_interface/host_records.h"

namespace velqo {

// Zeroes every member of DialogItems[0..count).
void ClearDialog(int count);

inline constexpr int kNoText = -1;

// One item of a dialog's layout table.
struct ItemLayout {
  int32_t type;
  int x1, y1, x2, y2;
  int msg;              // the localized caption, or kNoText
  const char* history;  // the edit's history list, or null
};

// Clears DialogItems[0..count) and places item i as layout[i] gives it: type,
// corners, caption and history list. Every other member stays zero.
void FillFromLayout(const ItemLayout* layout, int count);

// Sets the type and corners of item `index` and returns it for the rest.
DialogItem& PlaceItem(int index, int32_t type, int x1, int y1, int x2, int y2);
// Data of the item: a text cut to the 511 characters the field holds.
void SetItemText(int index, const std::string& text);
// Data of the item: the localized text of `msg`.
void SetItemMsg(int index, int msg);
// Zeroes the item's Data, so that a secret typed into it stays nowhere.
void WipeItemText(int index);
// Marks an edit as keeping the history list `name`.
void SetItemHistory(int index, const char* name);

// The item's Data as a text.
std::string ItemText(int index);
bool ItemChecked(int index);
// The item's text, after writing `fallback` into it when it was empty, so
// that the dialog shows the default that the form then reads.
std::string ItemTextOrDefault(int index, const char* fallback);
// Makes the item the first button of a radio group: chosen, holding the
// focus flag, and starting the group.
void StartFocusedGroup(int index);

}  // namespace velqo
