/*
 * Writes one prefixed message to stderr, built before the lock so that the mutex covers just write
 * and flush.
 */
#include "log_line.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "error_output.h"

namespace velqo::gateway {

void Log(std::string_view message) {
  static std::mutex mutex;
  const std::string line = "velqo serve: " + host::Printable(message) + "\n";
  std::lock_guard<std::mutex> hold(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velqo::gateway
