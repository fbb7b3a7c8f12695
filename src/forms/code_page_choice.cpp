/*
 * Maps the checked radio button to its code page, testing in order and stopping at the first.
 */
#include "forms/code_page_choice.h"

#include "host_interface/dialog_items.h"

namespace velqo {

std::optional<TCodePage> ChosenCodePage(const CodePageItems& items) {
  if (ItemChecked(items.cp1251)) return CP1251;
  if (ItemChecked(items.koi8)) return KOI8R;
  if (ItemChecked(items.iso)) return ISO8859;
  return std::nullopt;
}

}  // namespace velqo
