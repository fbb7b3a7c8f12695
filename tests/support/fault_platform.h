// Fault injection over the platform services: wrappers that pass every call
// on to a working service (a real one, or a fake of the fixture) except the
// one that a plan names, the Nth call of one operation, which fails the way a
// failing service of that kind fails, or throws.
//
//   FaultyPlatform faults(test_services);
//   faults.plan.FailAt("read", 2);   // the second read of a line client finds nothing
//   UsePlatform(faults.services());
//
// A run with no fault first records every call (`plan.calls()`), so a test
// can go over each of them in turn.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velqo::testing {

// What a wrapper does at the call that the plan names.
enum class FaultMode {
  kFail,   // the failure the interface documents (false, null, an error code)
  kThrow,  // an exception that the interface does not document
};

class InjectedFault : public std::runtime_error {
 public:
  InjectedFault() : std::runtime_error("fault injected by the test") {}
};

class FaultPlan {
 public:
  // The `nth` call (from 1) of `operation` fails; 0 fails none. Counts start
  // again.
  void FailAt(std::string operation, int nth, FaultMode mode = FaultMode::kFail);
  // The `nth` call (from 1) of any operation throws.
  void ThrowAtCall(int nth);
  void Clear() { FailAt("", 0); }

  // Counts the call; true when it is to fail. Throws InjectedFault when it is
  // to throw.
  bool Hit(const char* operation);
  // Counts a call that never fails (a disconnect, a close); it is not among
  // calls() and never throws, since it runs where nothing may be thrown.
  void Note(const char* operation);

  // Every call since the last FailAt, in order.
  const std::vector<std::string>& calls() const { return calls_; }
  int Count(const std::string& operation) const;
  // True when the planned fault has happened.
  bool fired() const { return fired_; }

 private:
  std::string operation_;
  int nth_ = 0;
  int any_nth_ = 0;
  FaultMode mode_ = FaultMode::kFail;
  std::map<std::string, int> counts_;
  std::vector<std::string> calls_;
  bool fired_ = false;
};

// The operations, by the names the plan uses (those marked "throw only" have
// no documented failure and go on normally in kFail mode; those marked
// "counted" are only counted):
//   network:      "create client" (throw only), "connect" (throws the
//                 documented error), "connected", "send", "wait", "read",
//                 "local address", "disconnect" (counted)
//   serial ports: "open port", "write port", "set dtr", "read port",
//                 "set line", "close port" (counted)
//   ping:         "ping" (cannot be set up)
//   dial-up:      "list entries", "count connections", "dial", "hang up"
//                 (throw only)
//   settings:     "create key", "query value", "read value", "set value"
//   protection:   "protect", "unprotect", "key refused" (the key is refused)
//   log files:    "log folder", "open log", "write log", "close log"
//   console:      "peek", "read console"
//   timer, clock: "sleep", "beep", "ticks", "now", "epoch", "local time" (throw only)
//   HTTP:         "post" (the connection fails: nothing posted)
//   XML:          "parse xml" (the document is not read)
//   data folders: "open folder", "create file", "replace file", "read file",
//                 "list files", "remove file", "sync folder", "lock folder",
//                 "create held", "write held"
class FaultyPlatform {
 public:
  // Wraps `base`; its null members are the default services.
  explicit FaultyPlatform(const platform::Platform& base);
  ~FaultyPlatform();
  FaultyPlatform(const FaultyPlatform&) = delete;
  FaultyPlatform& operator=(const FaultyPlatform&) = delete;

  // The wrappers, to put in place of the services.
  platform::Platform services() const;

  // Line clients and serial ports made through the wrappers and not yet
  // released.
  int LiveClients() const;
  int OpenPorts() const;

  FaultPlan plan;

 private:
  struct Wrappers;
  std::unique_ptr<Wrappers> wrappers_;
};

}  // namespace velqo::testing
