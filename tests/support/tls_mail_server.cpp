#include "support/tls_mail_server.h"

#include <gtest/gtest.h>

namespace velqo::testing {
namespace {

// Five certificates to make, then the servers to start.
constexpr int kStartupLimitMs = 20000;

}  // namespace

TlsMailServer::TlsMailServer() : process_("tls_mail_server.py", {folder_.path()}) {
  if (!process_.started()) return;
  ports_ = process_.FirstLine(kStartupLimitMs);
  if (Port("starttls") <= 0) ADD_FAILURE() << "the TLS mail servers did not come up: " << ports_;
}

int TlsMailServer::Port(const std::string& name) const { return PortIn(ports_, name); }

}  // namespace velqo::testing
