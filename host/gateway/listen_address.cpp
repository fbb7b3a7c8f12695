/*
 * Turns a configured address text into a ListenAddress and back, and tells whether an address is
 * loopback. Parsing splits host from port, has inet_pton check the host in the family that the
 * brackets chose, then reads the port digit by digit; the first failure fills `why` and returns
 * nothing. The host is stored without its brackets, so Text() puts them back by the ipv6 flag.
 */
#include "listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace velqo::gateway {

bool ListenAddress::Loopback() const {
  if (ipv6) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
  }
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string ListenAddress::Text() const { return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port); }

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* why) {
  ListenAddress address;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      *why = "\"" + std::string(text) + "\" is not [ADDRESS]:PORT";
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    port_text = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // A first colon that is not also the last means an IPv6 address without brackets, such as
    // "::1:4444", where the port cannot be told from the address.
    if (colon == std::string_view::npos || text.find(':') != colon) {
      *why = "\"" + std::string(text) + "\" is not ADDRESS:PORT (an IPv6 address goes in brackets)";
      return std::nullopt;
    }
    address.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  }
  unsigned char bytes[sizeof(in6_addr)];
  if (::inet_pton(address.ipv6 ? AF_INET6 : AF_INET, address.host.c_str(), bytes) != 1) {
    *why = "\"" + address.host + "\" is no numeric " + (address.ipv6 ? "IPv6" : "IPv4") + " address";
    return std::nullopt;
  }
  int port = 0;
  for (char c : port_text) {
    // The range is checked before the next digit is added, so port never passes 655359 and cannot
    // overflow: "999999" stops at its sixth digit, with port at 99999.
    if (c < '0' || c > '9' || port > 65535) {
      port = -1;
      break;
    }
    port = port * 10 + (c - '0');
  }
  if (port_text.empty() || port < 1 || port > 65535) {
    *why = "\"" + std::string(port_text) + "\" is no port from 1 to 65535";
    return std::nullopt;
  }
  address.port = port;
  return address;
}

}  // namespace velqo::gateway
