#include <windows.h>

#include <cstddef>
#include <cstring>

#include "platform/win32/library_win32.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// The remote access records in their first, shortest layouts, which every
// version of the service accepts. The compiler's headers carry only the
// later, larger ones.
struct RasEntryName {
  DWORD dwSize;
  CHAR szEntryName[257];
};
struct RasConnection {
  DWORD dwSize;
  HANDLE hrasconn;
  CHAR szEntryName[257];
  CHAR szDeviceType[17];
  CHAR szDeviceName[129];
};
struct RasDialParams {
  DWORD dwSize;
  CHAR szEntryName[257];
  CHAR szPhoneNumber[129];
  CHAR szCallbackNumber[129];
  CHAR szUserName[257];
  CHAR szPassword[257];
  CHAR szDomain[16];
};
static_assert(sizeof(RasEntryName) == 264);
static_assert(sizeof(RasConnection) == 412);
static_assert(sizeof(RasDialParams) == 1052);
static_assert(offsetof(RasDialParams, szUserName) == 519);
static_assert(offsetof(RasDialParams, szPassword) == 776);

using EnumEntriesFn = DWORD(WINAPI*)(LPCSTR reserved, LPCSTR phonebook, RasEntryName* entries, DWORD* size,
                                     DWORD* count);
using EnumConnectionsFn = DWORD(WINAPI*)(RasConnection* connections, DWORD* size, DWORD* count);
using DialFn = DWORD(WINAPI*)(void* extensions, LPCSTR phonebook, RasDialParams* params, DWORD notifier_type,
                              void* notifier, HANDLE* connection);
using HangUpFn = DWORD(WINAPI*)(HANDLE connection);

constexpr DWORD kRoomRecords = 100;
// A list that grows while it is taken may need its buffer enlarged more than once.
constexpr int kEnumAttempts = 4;
constexpr DWORD kErrorBufferTooSmall = 603;
// What Dial reports when the remote access service is not installed.
constexpr DWORD kErrorNoService = 711;

// Fills `records` by `call`(records, size, count), enlarging the buffer to the
// size the service asks for when 100 records are not enough.
template <typename Record, typename Call>
bool Enumerate(std::vector<Record>* records, DWORD* count, Call call) {
  records->assign(kRoomRecords, Record{});
  for (int attempt = 0; attempt < kEnumAttempts; ++attempt) {
    (*records)[0].dwSize = sizeof(Record);
    DWORD size = static_cast<DWORD>(records->size() * sizeof(Record));
    *count = 0;
    const DWORD rc = call(records->data(), &size, count);
    if (rc == 0) {
      if (*count > records->size()) *count = static_cast<DWORD>(records->size());
      return true;
    }
    if (rc != kErrorBufferTooSmall) return false;
    const std::size_t wanted = (size + sizeof(Record) - 1) / sizeof(Record);
    if (wanted <= records->size()) return false;
    records->assign(wanted, Record{});
  }
  return false;
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The Remote Access Service of rasapi32.dll, loaded when first needed. A
// machine without it has an empty phonebook, no connections and cannot dial.
class Win32RemoteAccess final : public RemoteAccess {
 public:
  bool ListEntries(std::vector<std::string>* names) override {
    names->clear();
    if (!Load() || enum_entries_ == nullptr) return false;
    std::vector<RasEntryName> records;
    DWORD count = 0;
    const bool ok = Enumerate(&records, &count, [this](RasEntryName* r, DWORD* size, DWORD* n) {
      return enum_entries_(nullptr, nullptr, r, size, n);
    });
    if (!ok) return false;
    for (DWORD i = 0; i < count; ++i) {
      names->emplace_back(records[i].szEntryName, strnlen(records[i].szEntryName, sizeof records[i].szEntryName));
    }
    return true;
  }

  bool CountConnections(int* count) override {
    *count = 0;
    if (!Load() || enum_connections_ == nullptr) return false;
    std::vector<RasConnection> records;
    DWORD n = 0;
    const bool ok = Enumerate(&records, &n, [this](RasConnection* r, DWORD* size, DWORD* got) {
      return enum_connections_(r, size, got);
    });
    *count = static_cast<int>(n);
    return ok;
  }

  uint32_t Dial(const DialParams& params, DialHandle* handle) override {
    *handle = 0;
    if (!Load() || dial_ == nullptr) return kErrorNoService;
    RasDialParams dial{};
    dial.dwSize = sizeof dial;
    CopyText(dial.szEntryName, params.entry);
    CopyText(dial.szUserName, params.user);
    CopyText(dial.szPassword, params.password);
    HANDLE connection = nullptr;
    const DWORD rc = dial_(nullptr, nullptr, &dial, 0, nullptr, &connection);
    SecureZeroMemory(dial.szPassword, sizeof dial.szPassword);
    *handle = reinterpret_cast<DialHandle>(connection);
    return rc;
  }

  void HangUp(DialHandle handle) override {
    if (handle == 0 || !Load() || hang_up_ == nullptr) return;
    hang_up_(reinterpret_cast<HANDLE>(handle));
  }

 private:
  bool Load() {
    if (!tried_) {
      tried_ = true;
      library_ = LoadLibraryA("rasapi32.dll");
      enum_entries_ = LibraryEntry<EnumEntriesFn>(library_, "RasEnumEntriesA");
      enum_connections_ = LibraryEntry<EnumConnectionsFn>(library_, "RasEnumConnectionsA");
      dial_ = LibraryEntry<DialFn>(library_, "RasDialA");
      hang_up_ = LibraryEntry<HangUpFn>(library_, "RasHangUpA");
    }
    return library_ != nullptr;
  }

  bool tried_ = false;
  HMODULE library_ = nullptr;
  EnumEntriesFn enum_entries_ = nullptr;
  EnumConnectionsFn enum_connections_ = nullptr;
  DialFn dial_ = nullptr;
  HangUpFn hang_up_ = nullptr;
};

}  // namespace

RemoteAccess& Dialer() {
  static Win32RemoteAccess dialer;
  return dialer;
}

}  // namespace velqo::platform::win32
