/*
 * Backs the fake platform services: console events come from a queue, times are worked out in UTC,
 * and files are real ones with faults laid over them. Peek leaves the queue alone, while Read
 * takes events off its front. FaultyFiles hands out wrapped files that use its write counter and
 * fault settings, so it must outlive the files it opened.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <numeric>

namespace velqo::testing {

bool FakeConsole::Peek(platform::InputRecord* records, uint32_t room, uint32_t* count) {
  rooms.push_back(room);
  *count = 0;
  if (fail) return false;
  // Asking for more than is queued is no failure: an empty queue gives true with a count of 0.
  const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(room, queue.size()));
  std::copy_n(queue.begin(), n, records);
  *count = n;
  return true;
}

bool FakeConsole::Read(platform::InputRecord* records, uint32_t n, uint32_t* count) {
  *count = 0;
  if (fail) return false;
  const uint32_t taken = static_cast<uint32_t>(std::min<std::size_t>(n, queue.size()));
  std::copy_n(queue.begin(), taken, records);
  queue.erase(queue.begin(), queue.begin() + taken);
  *count = taken;
  return true;
}

void FakeConsole::Push(uint16_t virtual_key, bool key_down) {
  platform::InputRecord record;
  record.event_type = platform::kKeyEvent;
  record.key_down = key_down;
  record.virtual_key = virtual_key;
  queue.push_back(record);
}

void FakeConsole::PressKey(uint16_t virtual_key) {
  Push(virtual_key, true);
  Push(virtual_key, false);
}

void FakeConsole::PushOther() {
  platform::InputRecord record;
  record.event_type = 2;  // a mouse event
  queue.push_back(record);
}

platform::LocalTime FakeClock::LocalTimeAt(int64_t epoch_seconds) {
  // Days since 1970 to a civil date (the proleptic Gregorian calendar).
  const int64_t days = epoch_seconds / 86400 - (epoch_seconds % 86400 < 0);
  // The days were rounded down, so this stays within 0 to 86399 before 1970 too: -1 is day -1,
  // second 86399, or 23:59:59.
  const int64_t seconds = epoch_seconds - days * 86400;
  // Years are reckoned from 1 March, which puts the leap day last. For 1700000000, day 19675 gives
  // z 739143, era 5, doe 8658, yoe 23, doy 258 and mp 8, hence 14 November 2023.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return {day, month, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60), year};
}

uint64_t FakeTimer::TotalSleep() const { return std::accumulate(sleeps.begin(), sleeps.end(), uint64_t{0}); }

namespace {

class FaultyFile : public platform::AppendFile {
 public:
  FaultyFile(std::unique_ptr<platform::AppendFile> real, FaultyFiles& owner)
      : real_(std::move(real)), owner_(owner) {}
  bool Write(const char* data, std::size_t size) override {
    // The count runs across the owner's files, not per file, and the bytes of the failing write do
    // not reach the real file.
    if (++owner_.writes == owner_.fail_write_at) return false;
    return real_->Write(data, size);
  }
  bool Close() override {
    // The real close runs even when a failure is to be faked.
    const bool closed = real_->Close();
    return closed && !owner_.fail_close;
  }

 private:
  std::unique_ptr<platform::AppendFile> real_;
  FaultyFiles& owner_;
};

}  // namespace

std::unique_ptr<platform::AppendFile> FaultyFiles::OpenForAppend(const std::string& path, std::string* refused) {
  refused->clear();
  if (fail_open) return nullptr;
  auto real = platform::DefaultPlatform().files->OpenForAppend(path, refused);
  if (real == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(real), *this);
}

bool FaultyFiles::LogFolder(const std::string& module_folder, std::string* folder) {
  return platform::DefaultPlatform().files->LogFolder(module_folder, folder);
}

std::string FaultyFiles::FullPath(const std::string& path) { return platform::DefaultPlatform().files->FullPath(path); }

std::string FaultyFiles::WhyUnreadable(const std::string& path) {
  return platform::DefaultPlatform().files->WhyUnreadable(path);
}

}  // namespace velqo::testing
