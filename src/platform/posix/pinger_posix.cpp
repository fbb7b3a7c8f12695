// One ICMP echo (RFC 792) through an unprivileged ICMP datagram socket, or a
// raw ICMP socket where the system refuses the first. The request carries 56
// bytes of data, an 8-byte random cookie followed by a fixed pattern, with a
// time-to-live of 64. Only an echo reply from the pinged address that carries
// our identifier, sequence number and data back counts; everything else that
// arrives meanwhile (a raw socket on loopback first reads back its own
// request) is passed over until the time is up.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

constexpr int kDataSize = 56;
constexpr int kHeaderSize = 8;
constexpr int kTimeToLive = 64;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;

using Packet = std::array<uint8_t, kHeaderSize + kDataSize>;

uint16_t Checksum(const uint8_t* data, std::size_t size) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2 != 0) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

int64_t NowMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Resolve(const std::string& host, in_addr* address) {
  if (host.empty()) return false;
  addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// The ICMP message of a received packet: after the IP header on a raw
// socket, the whole packet on a datagram socket.
bool IcmpPart(const uint8_t* packet, std::size_t size, bool raw, const uint8_t** icmp, std::size_t* icmp_size) {
  std::size_t offset = 0;
  if (raw) {
    if (size < 20 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_ICMP) return false;
    offset = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  }
  if (size < offset + kHeaderSize) return false;
  *icmp = packet + offset;
  *icmp_size = size - offset;
  return true;
}

class IcmpEchoPinger final : public Pinger {
 public:
  PingResult Ping(const std::string& host, int timeout_ms) override {
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      raw = true;
      fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    if (fd < 0) return PingResult::kSetupFailed;
    FdCloser closer(fd);
    const int ttl = kTimeToLive;
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return PingResult::kSetupFailed;

    sockaddr_in target {};
    target.sin_family = AF_INET;
    if (!Resolve(host, &target.sin_addr)) return PingResult::kNoReply;

    // The identifier (used on a raw socket) and the cookie.
    uint8_t random[2 + 8];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return PingResult::kSetupFailed;
    Packet request {};
    const uint16_t sequence = ++sequence_;
    request[0] = kEchoRequest;
    request[4] = random[0];
    request[5] = random[1];
    std::memcpy(request.data() + kHeaderSize, random + 2, 8);
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    for (int i = 8; i < kDataSize; ++i) request[kHeaderSize + i] = static_cast<uint8_t>(i);
    const uint16_t sum = Checksum(request.data(), request.size());
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum);
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) !=
        static_cast<ssize_t>(request.size())) {
      return PingResult::kNoReply;  // no route, refused by a filter
    }
    // A datagram socket puts its own identifier into the request.
    uint16_t id = static_cast<uint16_t>(request[4] << 8 | request[5]);
    if (!raw) {
      sockaddr_in local {};
      socklen_t length = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return PingResult::kNoReply;
      id = ntohs(local.sin_port);
    }
    return AwaitReply(fd, raw, target.sin_addr, id, request, timeout_ms);
  }

 private:
  static PingResult AwaitReply(int fd, bool raw, in_addr from, uint16_t id, const Packet& request, int timeout_ms) {
    const int64_t deadline = NowMs() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
      const int64_t left = deadline - NowMs();
      if (left <= 0) return PingResult::kNoReply;
      pollfd ready{fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno != EINTR) return PingResult::kNoReply;
      if (polled <= 0) continue;
      uint8_t packet[1500];
      sockaddr_in sender {};
      socklen_t length = sizeof sender;
      const ssize_t size = ::recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
      if (size <= 0) continue;
      const uint8_t* icmp = nullptr;
      std::size_t icmp_size = 0;
      if (sender.sin_addr.s_addr != from.s_addr) continue;
      if (!IcmpPart(packet, static_cast<std::size_t>(size), raw, &icmp, &icmp_size)) continue;
      if (icmp[0] != kEchoReply || icmp[1] != 0) continue;
      if (static_cast<uint16_t>(icmp[4] << 8 | icmp[5]) != id || icmp[6] != request[6] || icmp[7] != request[7]) continue;
      if (icmp_size != request.size() || std::memcmp(icmp + kHeaderSize, request.data() + kHeaderSize, kDataSize) != 0) {
        continue;
      }
      return PingResult::kReply;
    }
  }

  uint16_t sequence_ = 0;
};

}  // namespace

Pinger& IcmpPinger() {
  static IcmpEchoPinger pinger;
  return pinger;
}

}  // namespace velqo::platform::posix
