/*
 * Starts the helper script, builds URLs on the loopback ports it reports, and reads back the
 * requests it leaves in a shared temporary folder. The constructor reads one line of output that
 * holds the ports by name, and each URL is made from that line. Requests come from files numbered
 * from 1, and Header picks one value out of the head of such a request.
 */
#include "support/wctp_server.h"

#include <gtest/gtest.h>

#include <strings.h>

namespace velqo::testing {
namespace {

// Four certificates to make, then the servers to start.
constexpr int kStartupLimitMs = 20000;

}  // namespace

// A line matches when its first colon sits exactly at the length of `name`, so "Content" does not
// find "Content-Type: x". With a repeated header the first one wins.
std::string CarrierRequest::Header(const std::string& name) const {
  std::size_t start = 0;
  while (start < head.size()) {
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t colon = line.find(':');
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return "";
}

WctpServer::WctpServer() : process_("wctp_server.py", {folder_.path()}) {
  if (!process_.started()) return;
  ports_ = process_.FirstLine(kStartupLimitMs);
  // The "https" port stands for the whole line: without it the test is marked failed, but
  // construction still finishes.
  if (Port("https") <= 0) ADD_FAILURE() << "the WCTP server did not come up: " << ports_;
}

int WctpServer::Port(const char* name) const { return PortIn(ports_, name); }

std::string WctpServer::Url(const char* scheme, const char* port_name, const std::string& path) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port(port_name)) + path;
}

std::string WctpServer::Https(const std::string& path) const { return Url("https", "https", path); }
std::string WctpServer::OtherAuthority(const std::string& path) const { return Url("https", "other_ca", path); }
std::string WctpServer::Http(const std::string& path) const { return Url("http", "http", path); }
std::string WctpServer::Stalling(const std::string& path) const { return Url("https", "stall", path); }
std::string WctpServer::Closed(const std::string& path) const { return Url("https", "closed", path); }

std::string WctpServer::TrustedFile() const { return folder_.File("ca.pem"); }
std::string WctpServer::OtherAuthorityFile() const { return folder_.File("other.pem"); }

std::vector<CarrierRequest> WctpServer::Requests() const {
  std::vector<CarrierRequest> requests;
  // The numbering must have no gaps, because the first missing head file ends the search.
  for (int n = 1;; ++n) {
    const std::string head_path = folder_.Numbered(n, ".head");
    if (!FileExists(head_path)) break;
    CarrierRequest request;
    const std::string head = ReadFile(head_path);
    const std::size_t line_end = head.find("\r\n");
    // Without a line end, substr takes the whole text as the request line and the headers stay
    // empty.
    request.request_line = head.substr(0, line_end);
    request.head = line_end == std::string::npos ? "" : head.substr(line_end + 2);
    request.body = ReadFile(folder_.Numbered(n, ".body"));
    if (FileExists(folder_.Numbered(n, ".peer"))) request.peer = ReadFile(folder_.Numbered(n, ".peer"));
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace velqo::testing
