// A paging carrier's WCTP endpoint for tests: tests/support/wctp_server.py,
// serving HTTPS with a certificate of an authority made for the test, HTTPS
// with one of another authority, and plain HTTP, all on loopback, and keeping
// every request that arrives whole. The paths of its URLs choose its answers
// (see the script).
#pragma once

#include <string>
#include <vector>

#include "support/helper_process.h"
#include "support/temp_dir.h"

namespace velqo::testing {

struct CarrierRequest {
  std::string request_line;  // "POST /ok HTTP/1.1"
  std::string head;          // the headers as received, one "Name: value\r\n" each
  std::string body;
  std::string peer;  // the client's end of the connection it came over, "host:port"
  // The value of header `name` (matched in any case); empty when absent.
  std::string Header(const std::string& name) const;
};

class WctpServer {
 public:
  WctpServer();

  // "https://127.0.0.1:P" + path, and so on. The certificates name
  // 127.0.0.1 and localhost.
  std::string Https(const std::string& path) const;
  std::string OtherAuthority(const std::string& path) const;
  std::string Http(const std::string& path) const;
  std::string Stalling(const std::string& path) const;  // takes the connection, never speaks
  std::string Closed(const std::string& path) const;    // nothing listens there

  // The file that trusts the test authority, and one that trusts only the other.
  std::string TrustedFile() const;
  std::string OtherAuthorityFile() const;

  // Every request that arrived whole, in order.
  std::vector<CarrierRequest> Requests() const;

 private:
  std::string Url(const char* scheme, const char* port_name, const std::string& path) const;
  int Port(const char* name) const;

  TempDir folder_;
  HelperProcess process_;
  std::string ports_;  // the server's first line
};

}  // namespace velqo::testing
