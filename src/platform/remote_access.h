// Dial-up connections: the phonebook, the active connections, dialling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velqo::platform {

using DialHandle = std::uintptr_t;  // 0: none

struct DialParams {
  std::string entry;
  std::string user;
  std::string password;
};

class RemoteAccess {
 public:
  virtual ~RemoteAccess() = default;
  // The names of the phonebook entries; false when the phonebook cannot be listed.
  virtual bool ListEntries(std::vector<std::string>* names) = 0;
  // The number of active connections; false when they cannot be listed.
  virtual bool CountConnections(int* count) = 0;
  // Dials synchronously. 0 when the connection is up, otherwise an error code;
  // `handle` receives whatever handle the dial produced, even on failure.
  virtual uint32_t Dial(const DialParams& params, DialHandle* handle) = 0;
  virtual void HangUp(DialHandle handle) = 0;
};

}  // namespace velqo::platform
