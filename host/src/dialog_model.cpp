/*
 * Works out focus movement, radio groups and item texts from an array of dialog items, without
 * drawing anything. Focusable is the one test of what can hold the focus, and the focus functions
 * all go through it. They return an index and leave the items and the current focus to the caller;
 * only SelectRadio writes to the items.
 */
#include "dialog_model.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace velqo::host {

bool Focusable(const DialogItem& item) {
  switch (item.Type) {
    case DI_EDIT:
    case DI_PSWEDIT:
    case DI_BUTTON:
    case DI_CHECKBOX:
    case DI_RADIOBUTTON:
      return true;
    default:
      return false;
  }
}

int InitialFocus(const DialogItem* items, int count) {
  for (int i = 0; i < count; ++i) {
    if (items[i].Focus != 0 && Focusable(items[i])) return i;
  }
  for (int i = 0; i < count; ++i) {
    if (Focusable(items[i])) return i;
  }
  return -1;
}

// Adding count before the second remainder keeps the index from going negative: with 5 items,
// stepping -1 from 0 gives (-1 + 5) % 5 = 4. When nothing can take the focus, `current` comes back
// unchanged.
int NextInOrder(const DialogItem* items, int count, int current, int step) {
  if (count <= 0) return -1;
  int i = current;
  for (int n = 0; n < count; ++n) {
    i = ((i + step) % count + count) % count;
    if (Focusable(items[i])) return i;
  }
  return current;
}

int NextOnScreen(const DialogItem* items, int count, int current, Toward toward) {
  if (current < 0 || current >= count) return -1;
  const DialogItem& from = items[current];
  int best = -1;
  long best_score = std::numeric_limits<long>::max();
  for (int i = 0; i < count; ++i) {
    if (i == current || !Focusable(items[i])) continue;
    const long dy = items[i].Y1 - from.Y1;
    const long dx = items[i].X1 - from.X1;
    // A row weighs 1000 columns, so an item one row down and 30 columns aside (1030) beats one two
    // rows straight down (2000). This ordering holds while columns differ by less than 1000.
    long score = 0;
    switch (toward) {
      case Toward::kUp:
        if (dy >= 0) continue;
        score = -dy * 1000 + std::labs(dx);
        break;
      case Toward::kDown:
        if (dy <= 0) continue;
        score = dy * 1000 + std::labs(dx);
        break;
      case Toward::kLeft:
        if (dy != 0 || dx >= 0) continue;
        score = -dx;
        break;
      case Toward::kRight:
        if (dy != 0 || dx <= 0) continue;
        score = dx;
        break;
    }
    // Strictly less, so on a tie the item with the lower index stays.
    if (score < best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

// `index` must be a valid index of a radio button, as its own type is not checked. With radio
// buttons at 2 to 5 and DIF_GROUP on 2 and 4, index 3 gives {2, 3} and index 5 gives {4, 5}.
std::pair<int, int> RadioGroup(const DialogItem* items, int count, int index) {
  int first = index;
  while (first > 0 && (items[first].Flags & DIF_GROUP) == 0 && items[first - 1].Type == DI_RADIOBUTTON) --first;
  int last = index;
  while (last + 1 < count && items[last + 1].Type == DI_RADIOBUTTON && (items[last + 1].Flags & DIF_GROUP) == 0) {
    ++last;
  }
  return {first, last};
}

void SelectRadio(DialogItem* items, int count, int index) {
  const auto [first, last] = RadioGroup(items, count, index);
  for (int i = first; i <= last; ++i) items[i].Selected = i == index ? 1 : 0;
}

// Data may fill its whole array with no closing zero, so the length is bounded by the array size.
std::string ItemData(const DialogItem& item) { return std::string(item.Data, strnlen(item.Data, sizeof item.Data)); }

std::string HistoryName(const DialogItem& item) {
  if (item.Type != DI_EDIT || (item.Flags & DIF_HISTORY) == 0 || item.History == nullptr) return {};
  return std::string(item.History, strnlen(item.History, 256));
}

}  // namespace velqo::host
