// Dial-up through pppd.
//
// The phonebook entries are the peer files of the peers folder (/etc/ppp/peers;
// files whose names start with a dot are left out). A connection counts as
// active while a network interface whose name starts with "ppp" is up (its
// flags in /sys/class/net/NAME/flags carry IFF_UP). Dialling runs
//
//     pppd call NAME updetach file /dev/fd/3
//
// with NAME the peer file that matches the entry, and with "user" and
// "password" options (the ones that are not empty) in the options file read
// from a pipe on descriptor 3, so the password is neither on the command line
// nor in the environment. Its standard input and output are /dev/null: pppd
// never takes over the terminal of the host. pppd runs in a session of its
// own under a watcher (see WatchedProgram), so its outcome is known whatever
// the host does with SIGCHLD; a dial that fails or does not end in time is
// hung up by ending pppd's process group, and only that group.
//
// The setters are for tests only: nothing outside the plugin can reach them,
// so the peers folder that the phonebook check reads and the program that
// dials are always the machine's own.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "platform/posix/watched_program_posix.h"
#include "platform/remote_access.h"

namespace velqo::platform::posix {

// The error a dial reports when pppd could not be started, was ended by a
// signal, or did not end in time; otherwise pppd's own exit status is the error.
inline constexpr uint32_t kDialNotCompleted = 256;

class PppDialer final : public RemoteAccess {
 public:
  bool ListEntries(std::vector<std::string>* names) override;
  bool CountConnections(int* count) override;
  uint32_t Dial(const DialParams& params, DialHandle* handle) override;
  void HangUp(DialHandle handle) override;
  // pppd keeps at most 255 characters of a user name or a password.
  std::size_t LongestText() const override { return 255; }

  // Empty: the machine's own.
  void SetPeersFolder(std::string folder) { peers_ = std::move(folder); }
  void SetProgram(std::string program) { program_ = std::move(program); }
  std::string PeersFolder() const;
  std::string Program() const;
  void SetInterfacesFolder(std::string folder) { interfaces_ = std::move(folder); }
  // How long a dial may take before it is given up; two minutes unless set.
  void SetDialTimeout(int ms) { timeout_ms_ = ms; }

 private:
  std::string peers_, program_, interfaces_;
  int timeout_ms_ = 120000;
  // The dials that did not come up, until they are hung up.
  std::map<DialHandle, std::unique_ptr<WatchedProgram>> unfinished_;
  DialHandle next_handle_ = 1;
};

// The dialer that the plugin uses.
PppDialer& MachineDialer();

// The options file that hands `params` to pppd.
std::string PppOptions(const DialParams& params);

}  // namespace velqo::platform::posix
