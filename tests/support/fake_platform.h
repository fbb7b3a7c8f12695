// Stand-ins for the platform services, and a guard that puts them in place
// for one test.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace velqo::testing {

// Console input from a queue that the test fills.
class FakeConsole : public platform::ConsoleInput {
 public:
  bool Peek(platform::InputRecord* records, uint32_t room, uint32_t* count) override;
  bool Read(platform::InputRecord* records, uint32_t n, uint32_t* count) override;

  void PressKey(uint16_t virtual_key);               // key-down then key-up
  void Push(uint16_t virtual_key, bool key_down);    // one key event
  void PushOther();                                  // one event that is not a key
  void PressEsc() { PressKey(27); }

  std::deque<platform::InputRecord> queue;
  bool fail = false;            // every call fails
  std::vector<uint32_t> rooms;  // the room offered by each peek
};

// A clock that says what the test tells it.
class FakeClock : public platform::Clock {
 public:
  platform::LocalTime Now() override { return now; }
  int64_t EpochSeconds() override { return epoch; }
  // The time of day in UTC: a fake zone that is easy to reckon with.
  platform::LocalTime LocalTimeAt(int64_t epoch_seconds) override;
  platform::LocalTime now{5, 3, 14, 7, 9};
  int64_t epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
};

// Pauses and beeps that are only counted; the ticks are the machine's own,
// so that waits on real lines and sockets still take their time.
class FakeTimer : public platform::Timer {
 public:
  void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
  uint32_t Ticks() override { return platform::DefaultPlatform().timer->Ticks(); }
  void Beep(uint32_t frequency_hz, uint32_t duration_ms) override {
    beeps.push_back({frequency_hz, duration_ms});
  }
  uint64_t TotalSleep() const;

  std::vector<uint32_t> sleeps;
  struct Tone {
    uint32_t frequency_hz, duration_ms;
  };
  std::vector<Tone> beeps;
};

// Real files that fail on demand: at opening, at the Nth write or at closing.
class FaultyFiles : public platform::FileSystem {
 public:
  std::unique_ptr<platform::AppendFile> OpenForAppend(const std::string& path, std::string* refused) override;
  char DirectorySeparator() const override { return '/'; }
  bool LogFolder(const std::string& module_folder, std::string* folder) override;
  std::string FullPath(const std::string& path) override;
  std::string WhyUnreadable(const std::string& path) override;

  bool fail_open = false;
  int fail_write_at = 0;  // 1: the first write fails; 0: none
  bool fail_close = false;
  int writes = 0;
};

// This system's files, with the send log written as the Windows plugin
// writes it: code page 866, CR LF. The plugin tests read the log's lines so,
// byte for byte as the Windows log holds them; the log of the Linux module
// (UTF-8, LF) has tests of its own and is what the host's tests read.
class Cp866LogFiles : public platform::FileSystem {
 public:
  std::unique_ptr<platform::AppendFile> OpenForAppend(const std::string& path, std::string* refused) override {
    return platform::DefaultPlatform().files->OpenForAppend(path, refused);
  }
  char DirectorySeparator() const override { return '/'; }
  bool LogFolder(const std::string& module_folder, std::string* folder) override {
    return platform::DefaultPlatform().files->LogFolder(module_folder, folder);
  }
  std::string FullPath(const std::string& path) override { return platform::DefaultPlatform().files->FullPath(path); }
  std::string WhyUnreadable(const std::string& path) override {
    return platform::DefaultPlatform().files->WhyUnreadable(path);
  }
};

// Puts the given services in place for its lifetime; members left null keep
// the real ones.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const platform::Platform& services) { platform::Replace(services); }
  ~ScopedPlatform() { platform::RestoreDefault(); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

}  // namespace velqo::testing
