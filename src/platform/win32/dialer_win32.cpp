/*
 * Lists phonebook entries, counts connections, dials and hangs up through functions looked up in
 * rasapi32.dll at run time. Each operation first goes through Load, which fills the function
 * pointers once, and then checks the pointer it needs. The two listings hand their service call to
 * Enumerate, which manages the buffer. One dialer object holds the library and the pointers for
 * the whole process.
 */
#include <windows.h>

#include <cstring>

#include "platform/win32/library_win32.h"
#include "platform/win32/ras_records.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

using EnumEntriesFn = DWORD(WINAPI*)(LPCSTR reserved, LPCSTR phonebook, RasEntryName* entries, DWORD* size,
                                     DWORD* count);
using EnumConnectionsFn = DWORD(WINAPI*)(RasConnection* connections, DWORD* size, DWORD* count);
using DialFn = DWORD(WINAPI*)(void* extensions, LPCSTR phonebook, RasDialParams* params, DWORD notifier_type,
                              void* notifier, HANDLE* connection);
using HangUpFn = DWORD(WINAPI*)(HANDLE connection);

// What Dial reports when the remote access service is not installed.
constexpr DWORD kErrorNoService = 711;

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // One byte is kept for the terminating zero: a text of 300 characters copied into a 257-byte
  // field is cut to 256.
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
    // Enumerate may run this call again with a larger buffer when the service answers that the
    // room was too small.
    const bool ok = Enumerate(&records, &count, [this](RasEntryName* r, DWORD* size, DWORD* n) {
      return enum_entries_(nullptr, nullptr, r, size, n);
    });
    if (!ok) return false;
    for (DWORD i = 0; i < count; ++i) {
      // The length is bounded by the field, so a name that fills it without a terminating zero is
      // not read past its end.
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
    // The service tells the record's layout from this size, so it must be set before the call.
    dial.dwSize = sizeof dial;
    CopyText(dial.szEntryName, params.entry);
    CopyText(dial.szUserName, params.user);
    CopyText(dial.szPassword, params.password);
    HANDLE connection = nullptr;
    // With no notifier the call returns only once the connection is up or has failed; the null
    // phonebook means the default one.
    const DWORD rc = dial_(nullptr, nullptr, &dial, 0, nullptr, &connection);
    // Wipes the password copy on the stack whether or not the dial succeeded; a plain memset here
    // could be optimised away.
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
    // The load is attempted once; after a failure the pointers stay null and later calls fail
    // without trying again.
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
