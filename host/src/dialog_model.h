// What a dialog's items mean apart from how they are drawn: which take the
// focus, where the focus goes, how radio buttons group. Both the terminal
// and the answers script use it.
#pragma once

#include <string>
#include <utility>

#include "host_interface/host_records.h"

namespace velqo::host {

// Edits, password edits, buttons, check boxes and radio buttons take the focus.
bool Focusable(const DialogItem& item);
// The first item with a Focus flag that can take it, else the first that
// can; -1 when none can.
int InitialFocus(const DialogItem* items, int count);
// The next (step +1) or previous (step -1) focusable item in item order,
// wrapping around; `current` when it is the only one.
int NextInOrder(const DialogItem* items, int count, int current, int step);

enum class Toward { kUp, kDown, kLeft, kRight };
// The focusable item nearest to `current` on the screen in a direction: for
// up and down the closest row, then the closest column; for left and right
// the same row only. -1 when there is none.
int NextOnScreen(const DialogItem* items, int count, int current, Toward toward);

// The first and last index of the radio group that holds item `index`: a
// group starts at a radio button with DIF_GROUP, or after any other item, and
// runs over the radio buttons that follow it up to the next group's start.
std::pair<int, int> RadioGroup(const DialogItem* items, int count, int index);
// Turns radio button `index` on and the rest of its group off.
void SelectRadio(DialogItem* items, int count, int index);

// The text of Data, which the host reads up to its capacity at most.
std::string ItemData(const DialogItem& item);
// The history list named by an edit, or "" when it has none.
std::string HistoryName(const DialogItem& item);

}  // namespace velqo::host
