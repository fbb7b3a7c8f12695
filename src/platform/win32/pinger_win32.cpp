#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32/library_win32.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// The ICMP helper's records (ipexport.h).
struct IpOptionInformation {
  UCHAR Ttl;
  UCHAR Tos;
  UCHAR Flags;
  UCHAR OptionsSize;
  UCHAR* OptionsData;
};
struct IcmpEchoReply {
  ULONG Address;
  ULONG Status;
  ULONG RoundTripTime;
  USHORT DataSize;
  USHORT Reserved;
  void* Data;
  IpOptionInformation Options;
};

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE icmp, ULONG destination, void* request_data, WORD request_size,
                                      IpOptionInformation* options, void* reply_buffer, DWORD reply_size,
                                      DWORD timeout);

constexpr WORD kDataBytes = 56;
constexpr UCHAR kTimeToLive = 64;
constexpr ULONG kIpSuccess = 0;

// The first IPv4 address of `host`: a dotted address as it stands, a name by a lookup.
bool Resolve(const std::string& host, ULONG* address) {
  if (host.empty()) return false;  // the resolver would take it for this machine
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_RAW;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

// One echo through the Windows ICMP helper: iphlpapi.dll, or icmp.dll on
// systems older than that.
class Win32Pinger final : public Pinger {
 public:
  PingResult Ping(const std::string& host, int timeout_ms) override {
    if (!Load() || !StartWinsock()) return PingResult::kSetupFailed;
    ULONG address = 0;
    if (!Resolve(host, &address)) return PingResult::kNoReply;
    HANDLE icmp = create_();
    if (icmp == INVALID_HANDLE_VALUE) return PingResult::kSetupFailed;

    char data[kDataBytes];
    for (WORD i = 0; i < kDataBytes; ++i) data[i] = static_cast<char>('a' + i % 23);
    IpOptionInformation options{};
    options.Ttl = kTimeToLive;
    // Room for one reply with its data, and for an ICMP error message.
    std::vector<unsigned char> replies(sizeof(IcmpEchoReply) + kDataBytes + 8 + 64);
    const DWORD timeout = timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) : 0;
    const DWORD count = send_(icmp, address, data, kDataBytes, &options, replies.data(),
                              static_cast<DWORD>(replies.size()), timeout);
    close_(icmp);

    // Only an echo reply counts; an "unreachable" answer is none.
    for (DWORD i = 0; i < count && (i + 1) * sizeof(IcmpEchoReply) <= replies.size(); ++i) {
      IcmpEchoReply reply;
      std::memcpy(&reply, replies.data() + i * sizeof(IcmpEchoReply), sizeof reply);
      if (reply.Status == kIpSuccess) return PingResult::kReply;
    }
    return PingResult::kNoReply;
  }

 private:
  bool Load() {
    if (!tried_) {
      tried_ = true;
      for (const char* name : {"iphlpapi.dll", "icmp.dll"}) {
        HMODULE library = LoadLibraryA(name);
        if (library == nullptr) continue;
        create_ = LibraryEntry<IcmpCreateFileFn>(library, "IcmpCreateFile");
        close_ = LibraryEntry<IcmpCloseHandleFn>(library, "IcmpCloseHandle");
        send_ = LibraryEntry<IcmpSendEchoFn>(library, "IcmpSendEcho");
        if (create_ != nullptr && close_ != nullptr && send_ != nullptr) break;
        create_ = nullptr;
        FreeLibrary(library);
      }
    }
    return create_ != nullptr;
  }

  bool tried_ = false;
  IcmpCreateFileFn create_ = nullptr;
  IcmpCloseHandleFn close_ = nullptr;
  IcmpSendEchoFn send_ = nullptr;
};

}  // namespace

Pinger& IcmpPinger() {
  static Win32Pinger pinger;
  return pinger;
}

}  // namespace velqo::platform::win32
