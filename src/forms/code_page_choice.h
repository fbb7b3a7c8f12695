// The code page that a send form's radio group names.
#pragma once

#include <optional>

#include "text/code_page.h"

namespace velqo {

// The dialog items of the radio buttons that convert to each code page; the
// fourth button, no conversion, is not looked at.
struct CodePageItems {
  int cp1251, koi8, iso;
};

// The first of them that is on names the target; none when the texts stay
// in CP866.
std::optional<TCodePage> ChosenCodePage(const CodePageItems& items);

}  // namespace velqo
