/*
 * Binds a library's functions at run time through dlopen and dlsym, keeping the outcome and its
 * error text for repeated calls.
 */
#include "platform/posix/library_on_demand.h"

#include <dlfcn.h>

namespace velqo::platform::posix {

bool LibraryOnDemand::Open(const char* const* names, void** symbols, int count, std::string* error) {
  // Later calls leave `symbols` untouched, so the caller must keep the array that the first call
  // filled.
  if (!tried_) {
    tried_ = true;
    // Never closed: what it hands out lives as long as the module.
    void* handle = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      error_ = std::string(soname_) + " cannot be loaded" + (why != nullptr ? std::string(": ") + why : "");
    } else {
      opened_ = true;
      // Stops at the first missing name: if the second of three fails, slot 0 stays filled, slot 1
      // is null and slot 2 is never written.
      for (int i = 0; i < count && opened_; ++i) {
        symbols[i] = ::dlsym(handle, names[i]);
        if (symbols[i] == nullptr) {
          opened_ = false;
          error_ = std::string(soname_) + " has no " + names[i];
        }
      }
    }
  }
  if (!opened_ && error != nullptr) *error = error_;
  return opened_;
}

}  // namespace velqo::platform::posix
