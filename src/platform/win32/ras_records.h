// The records of the remote access service in the sizes this plugin uses,
// and the listing into fixed room that grows when the service asks for more.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace velqo::platform::win32 {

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

inline constexpr DWORD kRoomRecords = 100;
// A list that grows while it is taken may need its buffer enlarged more than once.
inline constexpr int kEnumAttempts = 4;
inline constexpr DWORD kErrorBufferTooSmall = 603;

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

}  // namespace velqo::platform::win32
