/*
 * Lays a fault plan over a whole set of platform services, so that a test can make one chosen call
 * fail or throw. As a rule a wrapper asks Hit, with the operation's name, before it passes the
 * call on; a true answer makes it return that call's own kind of failure, and a throw goes
 * straight to the caller. Line clients, ports, keys, files and folders made by a wrapped service
 * are wrapped too and share the one plan. FailAt and ThrowAtCall reset the counts, so the plan
 * must be armed before the calls that are to be numbered.
 */
#include "support/fault_platform.h"

#include <optional>
#include <utility>

namespace velqo::testing {

// Arms one fault and forgets what was recorded, so numbering starts at 1 from here. An nth of 0
// matches nothing, which leaves a plan that only records.
void FaultPlan::FailAt(std::string operation, int nth, FaultMode mode) {
  operation_ = std::move(operation);
  nth_ = nth;
  mode_ = mode;
  any_nth_ = 0;
  counts_.clear();
  calls_.clear();
  fired_ = false;
}

void FaultPlan::ThrowAtCall(int nth) {
  // Called for its reset. It also zeroes any_nth_, so it must come before the assignment below;
  // the 0 switches the named fault off.
  FailAt("", 0);
  any_nth_ = nth;
}

// Records the call and tells whether it is to fail. Two numberings run side by side: n counts
// calls of this name, while the length of calls_ counts calls of every name that came through
// here. After FailAt("send", 2), the calls connect, send, wait, send reach n = 2 at the fourth,
// and that one is struck; ThrowAtCall(2) would strike the first send instead. The match is on
// equality, so a fault strikes once and later calls go through.
bool FaultPlan::Hit(const char* operation) {
  calls_.push_back(operation);
  const int n = ++counts_[operation];
  const bool any = any_nth_ > 0 && static_cast<int>(calls_.size()) == any_nth_;
  const bool named = nth_ > 0 && n == nth_ && operation_ == operation;
  if (!any && !named) return false;
  // Set before the throw, or a thrown fault would not show as fired.
  fired_ = true;
  if (any || mode_ == FaultMode::kThrow) throw InjectedFault();
  return true;
}

// Counts a call without making it a fault point: calls_ is untouched, so ThrowAtCall's numbering
// does not shift.
void FaultPlan::Note(const char* operation) { ++counts_[operation]; }

int FaultPlan::Count(const std::string& operation) const {
  const auto found = counts_.find(operation);
  return found == counts_.end() ? 0 : found->second;
}

namespace {

using namespace platform;

template <typename T>
T* Or(T* given, T* fallback) {
  return given != nullptr ? given : fallback;
}

// In the bool calls the plan is asked first and && stops there, so a struck call never reaches the
// client underneath: no line is sent and no data is used up. live_ belongs to the network that
// made the client and follows this object's lifetime, not the state of the connection.
class FaultyLineClient final : public LineClient {
 public:
  FaultyLineClient(std::unique_ptr<LineClient> real, FaultPlan& plan, int& live)
      : real_(std::move(real)), plan_(plan), live_(live) {
    ++live_;
  }
  ~FaultyLineClient() override { --live_; }
  void SetHost(const std::string& host) override { real_->SetHost(host); }
  void SetPort(int port) override { real_->SetPort(port); }
  void Connect() override {
    // In failing mode the caller sees the line client's own error type; in throwing mode
    // InjectedFault leaves Hit before this throw is reached.
    if (plan_.Hit("connect")) throw LineClientError("connect failed (injected)");
    real_->Connect();
  }
  bool Connected() override { return !plan_.Hit("connected") && real_->Connected(); }
  bool SendLine(std::string_view text) override { return !plan_.Hit("send") && real_->SendLine(text); }
  // Shares its name with SendLine, so both advance one count: FailAt("send", 2) strikes a SendRaw
  // that follows one SendLine.
  bool SendRaw(std::string_view bytes) override { return !plan_.Hit("send") && real_->SendRaw(bytes); }
  bool WaitForData(int ms) override { return !plan_.Hit("wait") && real_->WaitForData(ms); }
  bool DataWaiting() override { return !plan_.Hit("waiting") && real_->DataWaiting(); }
  bool ReadReceived(std::string* data, int limit_ms) override {
    return !plan_.Hit("read") && real_->ReadReceived(data, limit_ms);
  }
  std::string LocalAddress() override { return plan_.Hit("local address") ? "" : real_->LocalAddress(); }
  TlsResult StartTls(const TlsRequest& request) override {
    if (plan_.Hit("start tls")) {
      // A failed handshake must leave the client disconnected, so the fault has to drop the
      // connection itself. Going to the inner client directly keeps this out of the "disconnect"
      // count.
      real_->Disconnect();
      return {TlsOutcome::kFailed, "", "handshake failed (injected)"};
    }
    return real_->StartTls(request);
  }
  void Disconnect() override {
    plan_.Note("disconnect");
    real_->Disconnect();
  }

 private:
  std::unique_ptr<LineClient> real_;
  FaultPlan& plan_;
  int& live_;
};

class FaultyNetwork final : public Network {
 public:
  FaultyNetwork(Network& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::unique_ptr<LineClient> CreateLineClient() override {
    plan_.Hit("create client");  // no documented failure: it can only throw
    return std::make_unique<FaultyLineClient>(real_.CreateLineClient(), plan_, live);
  }
  std::string LocalHostName() override { return real_.LocalHostName(); }

  int live = 0;

 private:
  Network& real_;
  FaultPlan& plan_;
};

class FaultySerialPort final : public SerialPort {
 public:
  FaultySerialPort(std::unique_ptr<SerialPort> real, FaultPlan& plan, int& open)
      : real_(std::move(real)), plan_(plan), open_(open) {
    // Counts port objects, not open devices: Close leaves the number alone and only the destructor
    // lowers it.
    ++open_;
  }
  ~FaultySerialPort() override { --open_; }
  bool Write(const char* data, std::size_t size, std::size_t* written) override {
    if (plan_.Hit("write port")) {
      *written = 0;
      return false;
    }
    return real_->Write(data, size, written);
  }
  bool SetDtr(bool on) override { return !plan_.Hit("set dtr") && real_->SetDtr(on); }
  bool Read(char* data, std::size_t room, int limit_ms, std::size_t* got) override {
    if (plan_.Hit("read port")) {
      *got = 0;
      return false;
    }
    return real_->Read(data, room, limit_ms, got);
  }
  bool ApplyLine(const LineSettings& settings) override {
    return !plan_.Hit("set line") && real_->ApplyLine(settings);
  }
  void Close() override {
    plan_.Note("close port");
    real_->Close();
  }

 private:
  std::unique_ptr<SerialPort> real_;
  FaultPlan& plan_;
  int& open_;
};

class FaultySerialPorts final : public SerialPorts {
 public:
  FaultySerialPorts(SerialPorts& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::unique_ptr<SerialPort> Open(int32_t number, PortAccess access) override {
    if (plan_.Hit("open port")) return nullptr;
    std::unique_ptr<SerialPort> port = real_.Open(number, access);
    if (port == nullptr) return nullptr;
    return std::make_unique<FaultySerialPort>(std::move(port), plan_, open);
  }
  std::string DeviceOf(int32_t number) const override { return real_.DeviceOf(number); }

  int open = 0;

 private:
  SerialPorts& real_;
  FaultPlan& plan_;
};

class FaultyPinger final : public Pinger {
 public:
  FaultyPinger(Pinger& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  PingResult Ping(const std::string& host, int timeout_ms) override {
    // A struck ping is reported as one that could not be set up, not as a host that stayed silent,
    // and the inner pinger is not called.
    return plan_.Hit("ping") ? PingResult::kSetupFailed : real_.Ping(host, timeout_ms);
  }

 private:
  Pinger& real_;
  FaultPlan& plan_;
};

class FaultyRemoteAccess final : public RemoteAccess {
 public:
  FaultyRemoteAccess(RemoteAccess& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  bool ListEntries(std::vector<std::string>* names) override {
    return !plan_.Hit("list entries") && real_.ListEntries(names);
  }
  bool CountConnections(int* count) override {
    if (plan_.Hit("count connections")) {
      *count = 0;
      return false;
    }
    return real_.CountConnections(count);
  }
  uint32_t Dial(const DialParams& params, DialHandle* handle) override {
    // The result must not be 0, which stands for a connection that came up. The handle is zeroed
    // so that the caller is not left with an old value.
    if (plan_.Hit("dial")) {
      *handle = 0;
      return 1;
    }
    return real_.Dial(params, handle);
  }
  void HangUp(DialHandle handle) override {
    // In failing mode the answer is dropped and the real hang-up still runs; in throwing mode the
    // inner service is never told to hang up.
    plan_.Hit("hang up");  // no documented failure: it can only throw
    real_.HangUp(handle);
  }
  std::size_t LongestText() const override { return real_.LongestText(); }

 private:
  RemoteAccess& real_;
  FaultPlan& plan_;
};

// Query, read and set have names of their own, so a test can let a query succeed and fail the read
// after it. A struck query or read leaves the out arguments unwritten.
class FaultyKey final : public RegistryKey {
 public:
  FaultyKey(std::unique_ptr<RegistryKey> real, FaultPlan& plan) : real_(std::move(real)), plan_(plan) {}
  bool QueryValue(const std::string& name, uint32_t* type, uint32_t* size) override {
    return !plan_.Hit("query value") && real_->QueryValue(name, type, size);
  }
  bool ReadValue(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) override {
    return !plan_.Hit("read value") && real_->ReadValue(name, type, data);
  }
  bool SetValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size) override {
    return !plan_.Hit("set value") && real_->SetValue(name, type, data, size);
  }

 private:
  std::unique_ptr<RegistryKey> real_;
  FaultPlan& plan_;
};

class FaultyRegistry final : public Registry {
 public:
  FaultyRegistry(Registry& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::unique_ptr<RegistryKey> CreateKey(const std::string& path, RegAccess access) override {
    if (plan_.Hit("create key")) return nullptr;
    std::unique_ptr<RegistryKey> key = real_.CreateKey(path, access);
    if (key == nullptr) return nullptr;
    return std::make_unique<FaultyKey>(std::move(key), plan_);
  }
  std::string ConfigureCommand() const override { return real_.ConfigureCommand(); }

 private:
  Registry& real_;
  FaultPlan& plan_;
};

class FaultyProtection final : public DataProtection {
 public:
  FaultyProtection(DataProtection& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>& plain) override {
    if (plan_.Hit("protect")) return std::nullopt;
    return real_.Protect(plain);
  }
  std::optional<std::vector<uint8_t>> Unprotect(const std::vector<uint8_t>& sealed) override {
    if (plan_.Hit("unprotect")) return std::nullopt;
    return real_.Unprotect(sealed);
  }
  // Here a fault turns the answer to true, the unfavourable one, unlike the bool calls where it
  // gives false. Asking the plan first also counts the call when the real key is refused.
  bool KeyRefused() override { return plan_.Hit("key refused") || real_.KeyRefused(); }
  // Hold and KeyTag pass the plan by: they are neither counted nor numbered, so they do not shift
  // ThrowAtCall.
  std::unique_ptr<ProtectionHold> Hold() override { return real_.Hold(); }
  std::string KeyTag() override { return real_.KeyTag(); }

 private:
  DataProtection& real_;
  FaultPlan& plan_;
};

class FaultyAppendFile final : public AppendFile {
 public:
  FaultyAppendFile(std::unique_ptr<AppendFile> real, FaultPlan& plan) : real_(std::move(real)), plan_(plan) {}
  bool Write(const char* data, std::size_t size) override {
    return !plan_.Hit("write log") && real_->Write(data, size);
  }
  bool Close() override {
    const bool closed = real_->Close();
    // The real close has already run when the plan is asked, so neither a failure nor a throw
    // skips it. Hit stands left of && so that the call is counted even when the real close failed.
    return !plan_.Hit("close log") && closed;
  }

 private:
  std::unique_ptr<AppendFile> real_;
  FaultPlan& plan_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path, std::string* refused) override {
    // Cleared ahead of the fault, so a struck open leaves no old reason behind.
    refused->clear();
    if (plan_.Hit("open log")) return nullptr;
    std::unique_ptr<AppendFile> file = real_.OpenForAppend(path, refused);
    if (file == nullptr) return nullptr;
    return std::make_unique<FaultyAppendFile>(std::move(file), plan_);
  }
  char DirectorySeparator() const override { return real_.DirectorySeparator(); }
  bool LogFolder(const std::string& module_folder, std::string* folder) override {
    return !plan_.Hit("log folder") && real_.LogFolder(module_folder, folder);
  }
  std::string FullPath(const std::string& path) override { return real_.FullPath(path); }
  std::string WhyUnreadable(const std::string& path) override { return real_.WhyUnreadable(path); }

 private:
  FileSystem& real_;
  FaultPlan& plan_;
};

class FaultyConsole final : public ConsoleInput {
 public:
  FaultyConsole(ConsoleInput& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  bool Peek(InputRecord* records, uint32_t room, uint32_t* count) override {
    if (plan_.Hit("peek")) {
      *count = 0;
      return false;
    }
    return real_.Peek(records, room, count);
  }
  bool Read(InputRecord* records, uint32_t n, uint32_t* count) override {
    if (plan_.Hit("read console")) {
      *count = 0;
      return false;
    }
    return real_.Read(records, n, count);
  }

 private:
  ConsoleInput& real_;
  FaultPlan& plan_;
};

// Pauses, beeps, ticks and the time have no failure of their own; they can only throw.
class FaultyTimer final : public Timer {
 public:
  FaultyTimer(Timer& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  void Sleep(uint32_t ms) override {
    // The answer is dropped, so in failing mode the pause still happens, although the plan counts
    // the call and marks itself fired.
    plan_.Hit("sleep");
    real_.Sleep(ms);
  }
  void Beep(uint32_t frequency_hz, uint32_t duration_ms) override {
    plan_.Hit("beep");
    real_.Beep(frequency_hz, duration_ms);
  }
  uint32_t Ticks() override {
    plan_.Hit("ticks");
    return real_.Ticks();
  }

 private:
  Timer& real_;
  FaultPlan& plan_;
};

class FaultyClock final : public Clock {
 public:
  FaultyClock(Clock& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  LocalTime Now() override {
    plan_.Hit("now");
    return real_.Now();
  }
  int64_t EpochSeconds() override {
    plan_.Hit("epoch");
    return real_.EpochSeconds();
  }
  LocalTime LocalTimeAt(int64_t epoch_seconds) override {
    plan_.Hit("local time");
    return real_.LocalTimeAt(epoch_seconds);
  }

 private:
  Clock& real_;
  FaultPlan& plan_;
};

class FaultyHttpClient final : public HttpClient {
 public:
  FaultyHttpClient(HttpClient& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  HttpResult Post(const HttpRequest& request) override {
    // The request never reaches the inner client, so before_body is not asked and a fake
    // underneath keeps its queued result.
    if (plan_.Hit("post")) {
      HttpResult failed;
      failed.outcome = HttpOutcome::kConnectFailed;
      failed.detail = "connect failed (injected)";
      return failed;
    }
    return real_.Post(request);
  }
  std::unique_ptr<HttpKeep> KeepConnections() override { return real_.KeepConnections(); }

 private:
  HttpClient& real_;
  FaultPlan& plan_;
};

class FaultyXmlParser final : public XmlParser {
 public:
  FaultyXmlParser(XmlParser& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::optional<XmlElement> Parse(std::string_view document) override {
    if (plan_.Hit("parse xml")) return std::nullopt;
    return real_.Parse(document);
  }

 private:
  XmlParser& real_;
  FaultPlan& plan_;
};

class FaultyHeldFile final : public HeldFile {
 public:
  FaultyHeldFile(std::unique_ptr<HeldFile> real, FaultPlan& plan) : real_(std::move(real)), plan_(plan) {}
  bool WriteAt(uint64_t offset, const std::string& bytes, bool sync) override {
    return !plan_.Hit("write held") && real_->WriteAt(offset, bytes, sync);
  }

 private:
  std::unique_ptr<HeldFile> real_;
  FaultPlan& plan_;
};

// The plan is asked before each real call, so a struck create, replace or remove leaves the folder
// as it was: the fault stands for an operation that did nothing, not for one that stopped
// half-way.
class FaultyDataFolder final : public DataFolder {
 public:
  FaultyDataFolder(std::unique_ptr<DataFolder> real, FaultPlan& plan) : real_(std::move(real)), plan_(plan) {}
  bool Create(const std::string& suffix, const std::string& content, std::string* name, Durable durable) override {
    return !plan_.Hit("create file") && real_->Create(suffix, content, name, durable);
  }
  bool Replace(const std::string& name, const std::string& content, Durable durable) override {
    return !plan_.Hit("replace file") && real_->Replace(name, content, durable);
  }
  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    return !plan_.Hit("read file") && real_->Read(name, limit, content);
  }
  bool List(std::vector<FolderName>* names) override { return !plan_.Hit("list files") && real_->List(names); }
  bool Remove(const std::string& name, Durable durable) override {
    return !plan_.Hit("remove file") && real_->Remove(name, durable);
  }
  bool Sync() override { return !plan_.Hit("sync folder") && real_->Sync(); }
  LockResult Lock(const std::string& name, bool make, std::unique_ptr<FolderLock>* lock) override {
    // A lock that is granted comes back unwrapped, so its release is no fault point.
    if (plan_.Hit("lock folder")) return LockResult::kFailed;
    return real_->Lock(name, make, lock);
  }
  std::unique_ptr<HeldFile> CreateHeld(const std::string& prefix, const std::string& content,
                                       std::string* name) override {
    if (plan_.Hit("create held")) return nullptr;
    std::unique_ptr<HeldFile> held = real_->CreateHeld(prefix, content, name);
    if (held == nullptr) return nullptr;
    return std::make_unique<FaultyHeldFile>(std::move(held), plan_);
  }

 private:
  std::unique_ptr<DataFolder> real_;
  FaultPlan& plan_;
};

class FaultyDataFolders final : public DataFolders {
 public:
  FaultyDataFolders(DataFolders& real, FaultPlan& plan) : real_(real), plan_(plan) {}
  std::unique_ptr<DataFolder> Open(const std::string& name) override {
    if (plan_.Hit("open folder")) return nullptr;
    std::unique_ptr<DataFolder> folder = real_.Open(name);
    if (folder == nullptr) return nullptr;
    return std::make_unique<FaultyDataFolder>(std::move(folder), plan_);
  }

 private:
  DataFolders& real_;
  FaultPlan& plan_;
};

}  // namespace

struct FaultyPlatform::Wrappers {
  // A service left null in base falls back to the default platform's, so each wrapper has
  // something to pass calls on to. The wrappers keep references: the services in base must outlive
  // this object, and a fault armed after construction still takes effect, since they all look at
  // the same plan.
  Wrappers(const Platform& base, FaultPlan& plan)
      : console(*Or(base.console, DefaultPlatform().console), plan),
        clock(*Or(base.clock, DefaultPlatform().clock), plan),
        files(*Or(base.files, DefaultPlatform().files), plan),
        registry(*Or(base.registry, DefaultPlatform().registry), plan),
        protection(*Or(base.protection, DefaultPlatform().protection), plan),
        remote_access(*Or(base.remote_access, DefaultPlatform().remote_access), plan),
        pinger(*Or(base.pinger, DefaultPlatform().pinger), plan),
        network(*Or(base.network, DefaultPlatform().network), plan),
        serial_ports(*Or(base.serial_ports, DefaultPlatform().serial_ports), plan),
        timer(*Or(base.timer, DefaultPlatform().timer), plan),
        http(*Or(base.http, DefaultPlatform().http), plan),
        xml(*Or(base.xml, DefaultPlatform().xml), plan),
        folders(*Or(base.folders, DefaultPlatform().folders), plan) {}

  FaultyConsole console;
  FaultyClock clock;
  FaultyFileSystem files;
  FaultyRegistry registry;
  FaultyProtection protection;
  FaultyRemoteAccess remote_access;
  FaultyPinger pinger;
  FaultyNetwork network;
  FaultySerialPorts serial_ports;
  FaultyTimer timer;
  FaultyHttpClient http;
  FaultyXmlParser xml;
  FaultyDataFolders folders;
};

FaultyPlatform::FaultyPlatform(const platform::Platform& base)
    : wrappers_(std::make_unique<Wrappers>(base, plan)) {}

// Defined here because the unique_ptr can delete Wrappers only where that type is complete.
FaultyPlatform::~FaultyPlatform() = default;

platform::Platform FaultyPlatform::services() const {
  Wrappers& w = *wrappers_;
  // Filled in by position, so the order must match the fields of Platform. The pointers lead into
  // wrappers_, so the result may be used only while this object lives: a test must put the former
  // platform back before it goes.
  return {&w.console, &w.clock,   &w.files,        &w.registry, &w.protection, &w.remote_access, &w.pinger,
          &w.network, &w.serial_ports, &w.timer, &w.http,     &w.xml,        &w.folders};
}

// Counts wrapped clients not yet destroyed, so a number above 0 after a run shows one that is
// still held, even if it was disconnected.
int FaultyPlatform::LiveClients() const { return wrappers_->network.live; }
int FaultyPlatform::OpenPorts() const { return wrappers_->serial_ports.open; }

}  // namespace velqo::testing
