// A shared library opened the first time a layer needs it, not when the
// module loads: the HTTP and XML libraries of the internet route alone take
// longer to load than a whole SNPP page to a server nearby, and most runs
// (a page from cron, a retry of the outbox) never use them.
#pragma once

#include <string>

namespace velqo::platform::posix {

class LibraryOnDemand {
 public:
  explicit LibraryOnDemand(const char* soname) : soname_(soname) {}
  LibraryOnDemand(const LibraryOnDemand&) = delete;
  LibraryOnDemand& operator=(const LibraryOnDemand&) = delete;

  // Opens it on the first call and finds each of `names`, in order, into
  // `symbols`; true when all were found, else false with `error` saying what
  // is missing. Later calls give the first call's answer.
  bool Open(const char* const* names, void** symbols, int count, std::string* error);

 private:
  const char* soname_;
  bool tried_ = false;
  bool opened_ = false;
  std::string error_;
};

}  // namespace velqo::platform::posix
