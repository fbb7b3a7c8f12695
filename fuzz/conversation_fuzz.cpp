// The reply handling of the server conversation steps. A line client fed by
// the fuzzer hands over replies in any shape (none, one byte, short texts,
// very long ones, a read that claims data and brings none, a connection that
// closes); the console may hold an Esc at any step. The conversation runs
// through a minimal startup block of a host, and every observable effect is
// checked against the rules: what is sent, each status box, each log line,
// each pause and wait, the one error report of each exit, and that no client
// outlives its conversation.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "fuzz_check.h"
#include "host_interface/host_records.h"
#include "platform/platform.h"
#include "plugin/entry_points.h"

namespace {

using namespace velqo::platform;

// Everything the conversation did, as the fakes saw it.
struct World {
  FuzzedDataProvider* input = nullptr;
  int clients_alive = 0;
  bool closed = false;
  bool read_ok = false;     // a read of the current operation handed over data
  std::string last_read;    // what that read handed over
  std::vector<std::string> sent;
  std::vector<uint32_t> sleeps;
  std::vector<int> waits, read_limits;
  std::vector<std::string> log;
  struct Box {
    uint32_t flags;
    std::vector<std::string> texts;
  };
  std::vector<Box> boxes;
  std::vector<InputRecord> console;
  bool console_fails = false;
};

World g;

constexpr char kStamp[] = "05/03  14:07:09  ";

class FuzzLineClient final : public LineClient {
 public:
  FuzzLineClient() { ++g.clients_alive; }
  ~FuzzLineClient() override { --g.clients_alive; }
  void SetHost(const std::string&) override {}
  void SetPort(int) override {}
  void Connect() override {
    g.closed = false;
    if (g.input->ConsumeBool()) throw LineClientError("refused");
  }
  bool Connected() override { return !g.closed && !g.input->ConsumeBool(); }
  bool SendLine(std::string_view text) override {
    if (g.closed || g.input->ConsumeIntegral<uint8_t>() == 0xFF) return false;
    g.sent.emplace_back(text);
    return true;
  }
  bool SendRaw(std::string_view bytes) override { return SendLine(bytes); }
  bool WaitForData(int ms) override {
    g.waits.push_back(ms);
    return g.closed || !g.input->ConsumeBool();  // a closed connection is readable
  }
  bool ReadReceived(std::string* data, int limit_ms) override {
    g.read_limits.push_back(limit_ms);
    if (g.closed) return false;
    std::string got;
    switch (g.input->ConsumeIntegralInRange<int>(0, 5)) {
      case 0: return false;  // nothing within the limit
      case 1: g.closed = true; return false;
      case 2: got = g.input->ConsumeBytesAsString(1); break;
      case 3: got = g.input->ConsumeRandomLengthString(96); break;
      case 4: {
        const std::string pattern = g.input->ConsumeBytesAsString(g.input->ConsumeIntegralInRange<int>(1, 16));
        const int times = g.input->ConsumeIntegralInRange<int>(1, 1 << 14);
        for (int n = 0; n < times; ++n) got += pattern;
        break;
      }
      case 5: return true;  // a faulty client: success with nothing
    }
    if (got.empty()) return false;
    *data += got;
    g.read_ok = true;
    g.last_read = got;
    return true;
  }
  std::string LocalAddress() override { return g.closed ? "" : "127.0.0.1"; }
  TlsResult StartTls(const TlsRequest&) override {
    if (g.closed) return {};
    switch (g.input->ConsumeIntegralInRange<int>(0, 3)) {
      case 0: g.closed = true; return {TlsOutcome::kFailed, "", "handshake failed"};
      case 1: return {TlsOutcome::kUnusable, "", "no such file"};
      case 2: return {TlsOutcome::kUntrusted, "TLSv1.3", "certificate has expired"};
      default: return {TlsOutcome::kTrusted, "TLSv1.3", ""};
    }
  }
  void Disconnect() override { g.closed = true; }
};

class FuzzNetwork final : public Network {
 public:
  std::unique_ptr<LineClient> CreateLineClient() override { return std::make_unique<FuzzLineClient>(); }
  std::string LocalHostName() override { return "fuzz"; }
};

class QueueConsole final : public ConsoleInput {
 public:
  bool Peek(InputRecord* records, uint32_t room, uint32_t* count) override {
    *count = 0;
    if (g.console_fails) return false;
    *count = static_cast<uint32_t>(std::min<std::size_t>(room, g.console.size()));
    std::copy_n(g.console.begin(), *count, records);
    return true;
  }
  bool Read(InputRecord* records, uint32_t n, uint32_t* count) override {
    *count = static_cast<uint32_t>(std::min<std::size_t>(n, g.console.size()));
    std::copy_n(g.console.begin(), *count, records);
    g.console.erase(g.console.begin(), g.console.begin() + *count);
    return true;
  }
};

class FixedClock final : public Clock {
 public:
  LocalTime Now() override { return {5, 3, 14, 7, 9}; }
  int64_t EpochSeconds() override { return 1700000000; }
  LocalTime LocalTimeAt(int64_t) override { return {5, 3, 14, 7, 9}; }
};

class CountingTimer final : public Timer {
 public:
  void Sleep(uint32_t ms) override { g.sleeps.push_back(ms); }
  void Beep(uint32_t, uint32_t) override {}
  uint32_t Ticks() override { return 0; }
};

class MemoryFiles final : public FileSystem {
  class Line final : public AppendFile {
   public:
    bool Write(const char* data, std::size_t size) override {
      FUZZ_CHECK(!written_);  // one write per line
      written_ = true;
      g.log.emplace_back(data, size);
      return true;
    }
    bool Close() override { return true; }

   private:
    bool written_ = false;
  };

 public:
  std::unique_ptr<AppendFile> OpenForAppend(const std::string&) override { return std::make_unique<Line>(); }
  bool LogFolder(const std::string& module_folder, std::string* folder) override {
    *folder = module_folder;
    return true;
  }
  char DirectorySeparator() const override { return '/'; }
  std::string FullPath(const std::string& path) override { return path; }
  std::string WhyUnreadable(const std::string&) override { return ""; }
};

// No stored settings: the opening's load finds the key missing.
class NoRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> CreateKey(const std::string&, RegAccess) override { return nullptr; }
};

// The host's side: texts "m<N>", boxes recorded.
std::string g_texts[128];
const char* VELQO_STDCALL ServeGetMsg(int32_t, int32_t id) { return g_texts[id & 0x7F].c_str(); }
int32_t VELQO_STDCALL ServeMessage(int32_t, uint32_t flags, const char*, const char* const* items, int32_t count,
                                  int32_t) {
  World::Box box{flags, {}};
  for (int i = 0; i < count; ++i) box.texts.emplace_back(items[i]);
  g.boxes.push_back(std::move(box));
  return 0;
}

std::string M(int id) { return g_texts[id]; }
std::string CStr(const std::string& text) { return std::string(text.c_str()); }
int NotNegative(int timeout) { return std::max(timeout, 0); }

// The counts of every record before an operation, to find what it added.
struct Mark {
  std::size_t sent, sleeps, waits, reads, log, boxes;
};
Mark Now() { return {g.sent.size(), g.sleeps.size(), g.waits.size(), g.read_limits.size(), g.log.size(), g.boxes.size()}; }

// The error box of `msg` as the last box, at index `box`. The boxes of a
// server that cannot be reached or did not answer (31, 30) name it in a line
// under their text.
void CheckErrorBox(std::size_t box, int msg) {
  FUZZ_CHECK(g.boxes.size() == box + 1);
  const World::Box& shown = g.boxes[box];
  FUZZ_CHECK(shown.flags == FMSG_WARNING);
  if (msg == 30 || msg == 31) {
    FUZZ_CHECK((shown.texts == std::vector<std::string>{M(22), M(msg), M(104) + "host" + M(105) + "444", M(24)}));
    return;
  }
  FUZZ_CHECK((shown.texts == std::vector<std::string>{M(22), M(msg), M(24)}));
}

void CheckStatusBox(std::size_t box, const std::string& shown, const std::string& reply) {
  FUZZ_CHECK(box < g.boxes.size());
  FUZZ_CHECK(g.boxes[box].flags == 0);
  FUZZ_CHECK((g.boxes[box].texts == std::vector<std::string>{M(20), CStr(shown), M(21), CStr(reply), "\x01", M(52)}));
}

std::string LogLine(const std::string& text) { return kStamp + text + "\r\n"; }
std::string LessLast(const std::string& reply) { return reply.substr(0, reply.size() - 1); }

// The queue of console events before an operation; true when it holds an Esc
// key-down that a working console shows.
bool PrepareConsole() {
  g.console.clear();
  g.console_fails = g.input->ConsumeIntegral<uint8_t>() == 0xFF;
  const int events = g.input->ConsumeIntegralInRange<int>(0, 3);
  bool esc = false;
  for (int n = 0; n < events; ++n) {
    InputRecord record;
    record.event_type = g.input->ConsumeBool() ? kKeyEvent : 2;
    record.key_down = g.input->ConsumeBool();
    record.virtual_key = g.input->ConsumeBool() ? 27 : 'A';
    esc = esc || (record.event_type == kKeyEvent && record.key_down && record.virtual_key == 27);
    g.console.push_back(record);
  }
  return esc && !g.console_fails;
}

// What follows a reply that was read: the pause, or the abort on Esc.
// Returns the expected result of the operation.
bool CheckAfterReply(const Mark& at, std::size_t next_box, bool esc, bool result, int timeout) {
  if (esc) {
    FUZZ_CHECK(!result);
    CheckErrorBox(next_box, 32);
    FUZZ_CHECK(g.sleeps.size() == at.sleeps);
    return false;
  }
  FUZZ_CHECK(result);
  FUZZ_CHECK(g.boxes.size() == next_box);
  FUZZ_CHECK(g.sleeps.size() == at.sleeps + 1 && g.sleeps.back() == static_cast<uint32_t>(NotNegative(timeout)));
  return true;
}

// The no-reply exit: its box and its log line.
void CheckNoReply(const Mark& at, bool result) {
  FUZZ_CHECK(!result);
  CheckErrorBox(at.boxes, 30);
  FUZZ_CHECK(g.log.size() == at.log + 1 && g.log.back() == LogLine(M(22) + ": " + M(8)));
}

bool Open(int timeout) {
  const bool esc = PrepareConsole();  // looked at once, after the greeting
  g.read_ok = false;
  const Mark at = Now();
  const velqo::StepResult handed = velqo::OpenConversation("host", 444, timeout, "GREETING SHOWN", "GREETING LOG: ");
  const bool result = static_cast<bool>(handed);
  FUZZ_CHECK(g.boxes.size() > at.boxes);
  FUZZ_CHECK((g.boxes[at.boxes].texts == std::vector<std::string>{M(20)}));  // the title-only box first
  FUZZ_CHECK(g.sent.size() == at.sent && g.waits.size() == at.waits);
  if (g.sleeps.size() == at.sleeps) {
    // The connect failed: released without a pause, reported as 31.
    FUZZ_CHECK(handed.end == velqo::StepEnd::kConnectFailed && handed.reply.empty());
    CheckErrorBox(at.boxes + 1, 31);
    FUZZ_CHECK(g.log.size() == at.log + 1 && g.log.back() == LogLine(M(22) + ": " + M(31)));
  } else {
    FUZZ_CHECK(g.sleeps[at.sleeps] == static_cast<uint32_t>(NotNegative(timeout)));
    if (!g.read_ok) {
      // No connection after the pause, or no greeting within its bound.
      FUZZ_CHECK(handed.end == velqo::StepEnd::kNoReply && handed.reply.empty());
      CheckErrorBox(at.boxes + 1, 30);
      FUZZ_CHECK(g.log.size() == at.log + 1 && g.log.back() == LogLine(M(22) + ": " + M(8)));
      for (std::size_t i = at.reads; i < g.read_limits.size(); ++i) {
        FUZZ_CHECK(g.read_limits[i] == std::max(NotNegative(timeout), velqo::kGreetingWaitMs));
      }
    } else {
      FUZZ_CHECK(g.read_limits.size() == at.reads + 1);
      FUZZ_CHECK(g.read_limits.back() == std::max(NotNegative(timeout), velqo::kGreetingWaitMs));
      const std::string& greeting = g.last_read;
      // The greeting is handed back, also when Esc ends the conversation after it.
      FUZZ_CHECK(handed.reply == greeting);
      FUZZ_CHECK(result || handed.end == velqo::StepEnd::kAborted);
      CheckStatusBox(at.boxes + 1, "GREETING SHOWN", greeting);
      FUZZ_CHECK(g.log.size() == at.log + 1 && g.log.back() == LogLine("GREETING LOG: " + LessLast(greeting)));
      Mark after_pause = at;
      after_pause.sleeps += 1;
      CheckAfterReply(after_pause, at.boxes + 2, esc, result, timeout);
    }
  }
  FUZZ_CHECK(g.clients_alive == (result ? 1 : 0));
  return result;
}

bool Step(int timeout) {
  const bool esc = PrepareConsole();
  const int form = g.input->ConsumeIntegralInRange<int>(0, 2);
  std::vector<std::string> lines;
  std::string shown, prefix = "\xC3\xC4\xC4\xC4 ";
  if (form == 2) {
    const int count = g.input->ConsumeIntegralInRange<int>(0, 4);
    for (int n = 0; n < count; ++n) lines.push_back(g.input->ConsumeRandomLengthString(64));
    shown = g.input->ConsumeRandomLengthString(64);
  } else {
    lines.push_back(g.input->ConsumeRandomLengthString(64));
    shown = lines[0];
    if (form == 0) {
      shown = g.input->ConsumeRandomLengthString(64);
      prefix = g.input->ConsumeRandomLengthString(8);
    }
  }
  g.read_ok = false;
  const Mark at = Now();
  const bool had_client = g.clients_alive > 0;
  velqo::StepResult handed;
  if (form == 0) {
    handed = velqo::ConversationStep(lines[0], shown, prefix, timeout);
  } else if (form == 1) {
    handed = velqo::ConversationStep(lines[0], timeout);
  } else {
    handed = velqo::ConversationBurst(lines, shown, timeout);
  }
  const bool result = static_cast<bool>(handed);

  // The lines went out in order, up to one that could not be sent.
  const std::vector<std::string> sent(g.sent.begin() + static_cast<std::ptrdiff_t>(at.sent), g.sent.end());
  FUZZ_CHECK(sent.size() <= lines.size() && std::equal(sent.begin(), sent.end(), lines.begin()));
  for (std::size_t i = at.waits; i < g.waits.size(); ++i) FUZZ_CHECK(g.waits[i] == NotNegative(timeout));
  for (std::size_t i = at.reads; i < g.read_limits.size(); ++i) FUZZ_CHECK(g.read_limits[i] == NotNegative(timeout));
  FUZZ_CHECK(g.waits.size() <= at.waits + 1 && g.read_limits.size() <= at.reads + 1);

  if (!g.read_ok) {
    CheckNoReply(at, result);
    FUZZ_CHECK(g.sleeps.size() == at.sleeps);
    // A line that did not go out whole, or no reply to lines that did.
    FUZZ_CHECK(handed.reply.empty());
    FUZZ_CHECK(handed.end == (!had_client || sent.size() < lines.size() ? velqo::StepEnd::kNotWritten
                                                                        : velqo::StepEnd::kNoReply));
  } else {
    FUZZ_CHECK(sent.size() == lines.size());
    const std::string& reply = g.last_read;
    FUZZ_CHECK(handed.reply == reply);
    FUZZ_CHECK(result || handed.end == velqo::StepEnd::kAborted);
    std::size_t next_box = at.boxes;
    if (form != 2) CheckStatusBox(next_box++, shown, reply);  // a burst leaves the box of the step before
    FUZZ_CHECK(g.log.size() == at.log + 1 &&
               g.log.back() == LogLine(prefix + shown + ". Server response: " + LessLast(reply)));
    CheckAfterReply(at, next_box, esc, result, timeout);
  }
  FUZZ_CHECK(g.clients_alive == (result ? 1 : 0));
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < 128; ++i) g_texts[i] = "m" + std::to_string(i);
  static StartupInfo startup{};
  startup.StructSize = sizeof startup;
  startup.GetMsg = ServeGetMsg;
  startup.Message = ServeMessage;
  SetStartupInfo(&startup);
  static FuzzNetwork network;
  static QueueConsole console;
  static FixedClock clock;
  static CountingTimer timer;
  static MemoryFiles files;
  static NoRegistry registry;
  Platform services;
  services.network = &network;
  services.console = &console;
  services.clock = &clock;
  services.timer = &timer;
  services.files = &files;
  services.registry = &registry;
  Replace(services);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  g = World{};
  g.input = &input;
  int timeout = 0;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: timeout = input.ConsumeIntegralInRange<int>(0, 2000); break;
    case 1: timeout = input.ConsumeIntegralInRange<int>(-1000, -1); break;
    case 2: timeout = input.ConsumeBool() ? INT_MAX : INT_MIN; break;
    case 3: timeout = input.ConsumeIntegralInRange<int>(velqo::kGreetingWaitMs - 2, velqo::kGreetingWaitMs + 2); break;
  }
  // A step with no conversation open does nothing at all.
  const Mark before = Now();
  FUZZ_CHECK(!velqo::ConversationStep("PAGE 1", timeout));
  FUZZ_CHECK(g.sent.size() == before.sent && g.boxes.empty() && g.log.empty());

  bool open = Open(timeout);
  for (int steps = 0; open && steps < 64 && input.remaining_bytes() > 0; ++steps) open = Step(timeout);
  velqo::EndConversation();
  FUZZ_CHECK(g.clients_alive == 0);
  return 0;
}
