// Services of system DLLs that are loaded when first needed, so that the
// plugin still loads on a machine that lacks them.
#pragma once

#include <windows.h>

namespace velqo::platform::win32 {

// The function `name` of `library`; null when either is missing.
template <typename Fn>
Fn LibraryEntry(HMODULE library, const char* name) {
  return library != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)))
                            : nullptr;
}

}  // namespace velqo::platform::win32
