// The reply handling of the server conversation steps. A line client fed by
// the fuzzer hands over replies in any shape and any pieces (none, one byte,
// short texts, very long ones, a read that claims data and brings none, a
// connection that closes, bytes waiting before a command); the console may
// hold an Esc at any step. The conversation runs through a minimal startup
// block of a host, and every observable effect is checked against the rules:
// nothing is written while unasked bytes wait, a step that goes on hands back
// one whole reply within its limits, every log line is one line with no
// control byte of the server's, each exit shows one error box, and no client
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
#include "line_protocol/reply_reader.h"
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
  bool DataWaiting() override { return g.closed || g.input->ConsumeIntegral<uint8_t>() >= 0xF0; }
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
  std::unique_ptr<AppendFile> OpenForAppend(const std::string&, std::string* refused) override {
    refused->clear();
    return std::make_unique<Line>();
  }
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

// The queue of console events before an operation, perhaps with an Esc.
void PrepareConsole() {
  g.console.clear();
  g.console_fails = g.input->ConsumeIntegral<uint8_t>() == 0xFF;
  const int events = g.input->ConsumeIntegralInRange<int>(0, 3);
  for (int n = 0; n < events; ++n) {
    InputRecord record;
    record.event_type = g.input->ConsumeBool() ? kKeyEvent : 2;
    record.key_down = g.input->ConsumeBool();
    record.virtual_key = g.input->ConsumeBool() ? 27 : 'A';
    g.console.push_back(record);
  }
}

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Every log line is the stamp, one line of text and CR LF: the server's
// words bring no line end and no control byte into it; the CR of a reply's
// own last line end may stand at its end.
void CheckLog() {
  for (const std::string& line : g.log) {
    FUZZ_CHECK(line.size() >= 19 && line.compare(0, 17, kStamp) == 0);
    FUZZ_CHECK(line.compare(line.size() - 2, 2, "\r\n") == 0);
    std::string text = line.substr(17, line.size() - 19);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    }
  }
}

// A reply handed back by a step that went on is one whole reply.
void CheckWhole(const std::string& reply) {
  velqo::ReplyReader reader;
  FUZZ_CHECK(reader.Feed(reply) == velqo::ReplyState::kComplete);
  FUZZ_CHECK(reader.unasked().empty() && reader.reply() == reply);
}

// Our own texts: printable, as the routes make them.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = 'x';
  }
  return text;
}

bool IsExitBox(const World::Box& box) { return box.flags == FMSG_WARNING; }

// What every operation leaves: the log's lines sound, the reply whole when
// it went on, an error box when it stopped by failing, and the client alive
// exactly while the conversation is.
void CheckEnd(const velqo::StepResult& handed, std::size_t boxes_before) {
  CheckLog();
  const bool result = static_cast<bool>(handed);
  if (result || handed.end == velqo::StepEnd::kClosing || handed.end == velqo::StepEnd::kAborted) {
    if (!handed.reply.empty() || result) CheckWhole(handed.reply);
    FUZZ_CHECK(handed.reply.size() <= velqo::ReplyLimits{}.bytes);
  }
  if (!result && handed.end != velqo::StepEnd::kClosing) {
    FUZZ_CHECK(g.boxes.size() > boxes_before && IsExitBox(g.boxes.back()));
  } else {
    for (std::size_t i = boxes_before; i < g.boxes.size(); ++i) FUZZ_CHECK(!IsExitBox(g.boxes[i]));
  }
  FUZZ_CHECK(g.clients_alive == (result || handed.end == velqo::StepEnd::kClosing ? 1 : 0));
}

velqo::StepResult Open(int pause, int wait, bool closing) {
  PrepareConsole();
  const std::size_t boxes = g.boxes.size();
  const std::size_t sleeps = g.sleeps.size();
  velqo::Opening opening{"host", 444, {pause, wait}, "GREETING SHOWN", "GREETING LOG: ",
                         closing ? "QUIT" : "", closing ? "CLOSED" : ""};
  const velqo::StepResult handed = velqo::OpenConversation(opening);
  FUZZ_CHECK(g.boxes.size() > boxes);
  FUZZ_CHECK((g.boxes[boxes].texts == std::vector<std::string>{g_texts[20]}));  // the title-only box first
  if (handed.end == velqo::StepEnd::kConnectFailed) {
    FUZZ_CHECK(g.sleeps.size() == sleeps && g.sent.empty());
  } else {
    FUZZ_CHECK(g.sleeps.size() > sleeps && g.sleeps[sleeps] == static_cast<uint32_t>(std::max(pause, 0)));
  }
  CheckEnd(handed, boxes);
  return handed;
}

velqo::StepResult Step() {
  PrepareConsole();
  const int form = g.input->ConsumeIntegralInRange<int>(0, 2);
  std::vector<std::string> lines;
  std::string shown, prefix = "\xC3\xC4\xC4\xC4 ";
  if (form == 2) {
    const int count = g.input->ConsumeIntegralInRange<int>(0, 4);
    for (int n = 0; n < count; ++n) lines.push_back(Printable(g.input->ConsumeRandomLengthString(64)));
    shown = Printable(g.input->ConsumeRandomLengthString(64));
  } else {
    lines.push_back(Printable(g.input->ConsumeRandomLengthString(64)));
    shown = lines[0];
    if (form == 0) {
      shown = Printable(g.input->ConsumeRandomLengthString(64));
      prefix = Printable(g.input->ConsumeRandomLengthString(8));
    }
  }
  const std::size_t boxes = g.boxes.size();
  const std::size_t sent_before = g.sent.size();
  velqo::StepResult handed;
  if (form == 0) {
    handed = velqo::ConversationStep(lines[0], shown, prefix);
  } else if (form == 1) {
    handed = velqo::ConversationStep(lines[0]);
  } else {
    handed = velqo::ConversationBurst(lines, shown);
  }
  // The lines went out in order, up to one that could not be sent; then,
  // at an exit, the closing command. Nothing went out over unasked bytes.
  std::vector<std::string> sent(g.sent.begin() + static_cast<std::ptrdiff_t>(sent_before), g.sent.end());
  if (!IsPrefix(sent, lines)) {
    FUZZ_CHECK(!handed && handed.end != velqo::StepEnd::kClosing && !sent.empty() && sent.back() == "QUIT");
    sent.pop_back();
    FUZZ_CHECK(IsPrefix(sent, lines));
  }
  if (handed.end == velqo::StepEnd::kUnasked) FUZZ_CHECK(sent.empty());
  if (handed) FUZZ_CHECK(sent == lines);
  CheckEnd(handed, boxes);
  return handed;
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

int Time(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return input.ConsumeIntegralInRange<int>(0, 2000);
    case 1: return input.ConsumeIntegralInRange<int>(-1000, -1);
    case 2: return input.ConsumeBool() ? INT_MAX : INT_MIN;
    default: return input.ConsumeIntegralInRange<int>(velqo::kGreetingWaitMs - 2, velqo::kGreetingWaitMs + 2);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  g = World{};
  g.input = &input;
  const int pause = Time(input);
  const int wait = Time(input);
  const bool closing = input.ConsumeBool();
  // A step with no conversation open does nothing at all.
  FUZZ_CHECK(!velqo::ConversationStep("PAGE 1"));
  FUZZ_CHECK(g.sent.empty() && g.boxes.empty() && g.log.empty());

  bool open = static_cast<bool>(Open(pause, wait, closing));
  for (int steps = 0; open && steps < 64 && input.remaining_bytes() > 0; ++steps) open = static_cast<bool>(Step());
  velqo::EndConversation();
  FUZZ_CHECK(g.clients_alive == 0);
  CheckLog();
  return 0;
}
