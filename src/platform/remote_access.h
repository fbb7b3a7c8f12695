// Dial-up connections: the phonebook, the active connections, dialling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velqo::platform {

using DialHandle = std::uintptr_t;  // 0: none

struct DialParams {
  std::string entry;     // the phonebook entry to dial
  std::string user;      // at most LongestText() characters
  std::string password;  // at most LongestText() characters
};

// Phonebook names are compared without regard to the case of the Latin
// letters A to Z; every other byte must be equal.
inline bool SameEntryName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class RemoteAccess {
 public:
  virtual ~RemoteAccess() = default;
  // The names of all phonebook entries, however many there are (an
  // implementation whose service lists into fixed room retries with the room
  // the service asks for). False when the phonebook cannot be listed.
  virtual bool ListEntries(std::vector<std::string>* names) = 0;
  // The number of active connections, however many; false when they cannot
  // be listed.
  virtual bool CountConnections(int* count) = 0;
  // Dials synchronously. 0 when the connection is up, otherwise an error code;
  // `handle` receives whatever handle the dial produced, even on failure.
  // The caller never passes a user name or password longer than LongestText().
  virtual uint32_t Dial(const DialParams& params, DialHandle* handle) = 0;
  // Hangs up what a dial produced; a handle of 0 is ignored.
  virtual void HangUp(DialHandle handle) = 0;
  // The most characters the service takes whole for a user name or a
  // password (the dial parameters of the Windows service hold 256).
  virtual std::size_t LongestText() const { return 256; }
};

}  // namespace velqo::platform
