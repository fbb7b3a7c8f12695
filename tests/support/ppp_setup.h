// Points the plugin's own dialer at a peers folder and a stand-in for pppd
// for as long as the object lives, then puts back what it used before.
#pragma once

#include <string>

#include "platform/posix/dialer_posix.h"

namespace velqo::testing {

class ScopedPppSetup {
 public:
  ScopedPppSetup(const std::string& peers, const std::string& program)
      : old_peers_(Dialer().PeersFolder()), old_program_(Dialer().Program()) {
    Dialer().SetPeersFolder(peers);
    Dialer().SetProgram(program);
  }
  ~ScopedPppSetup() {
    Dialer().SetPeersFolder(old_peers_);
    Dialer().SetProgram(old_program_);
  }
  ScopedPppSetup(const ScopedPppSetup&) = delete;
  ScopedPppSetup& operator=(const ScopedPppSetup&) = delete;

 private:
  static platform::posix::PppDialer& Dialer() { return platform::posix::MachineDialer(); }
  std::string old_peers_, old_program_;
};

}  // namespace velqo::testing
