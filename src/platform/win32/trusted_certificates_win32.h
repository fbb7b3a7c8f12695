// A file of trusted certificates (PEM) as a certificate store, and the check
// that a server's certificate leads to one of them.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

namespace velqo::platform::win32 {

class TrustedCertificates {
 public:
  TrustedCertificates() = default;
  ~TrustedCertificates();
  TrustedCertificates(const TrustedCertificates&) = delete;
  TrustedCertificates& operator=(const TrustedCertificates&) = delete;

  // Reads every "BEGIN CERTIFICATE" block of the file. False, with the
  // reason, when the file cannot be read or holds no certificate.
  bool Load(const std::string& path, std::string* reason);

  // True when the certificate's chain, as the system builds it from the
  // server's certificates and these, reaches one of these with every link
  // on the way sound (signatures, dates, usage for a server). The server's
  // name is not checked here: the HTTP layer checks it.
  bool Trust(PCCERT_CONTEXT server) const;

 private:
  HCERTSTORE store_ = nullptr;
};

}  // namespace velqo::platform::win32
