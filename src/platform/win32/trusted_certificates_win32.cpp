/*
 * Loads PEM certificates from a file into an in-memory store and decides whether a server's
 * certificate chains up to one of them. Load must succeed first, since Trust matches against the
 * store it fills. Trust lets the system build the chain, then walks it from the server's
 * certificate upwards, so the file's certificates count as anchors without being roots of the
 * system.
 */
#include "platform/win32/trusted_certificates_win32.h"

#include <vector>

namespace velqo::platform::win32 {
namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";

// Links that do not end at a root of the system's are expected here; so is a
// revocation status that cannot be learnt (nothing is fetched to learn it).
constexpr DWORD kExpected = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                            CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

// Appends to `content` in chunks, so on failure it may already hold part of the file. Exactly 16
// MiB still passes; one byte more fails.
bool ReadWholeFile(const std::string& path, std::string* content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    content->append(chunk, got);
    if (content->size() > 16 * 1024 * 1024) {
      ok = false;  // no file of certificates is this large
      break;
    }
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

TrustedCertificates::~TrustedCertificates() {
  if (store_ != nullptr) CertCloseStore(store_, 0);
}

bool TrustedCertificates::Load(const std::string& path, std::string* reason) {
  std::string pem;
  if (!ReadWholeFile(path, &pem)) {
    *reason = "cannot read the trusted certificates file " + path;
    return false;
  }
  store_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (store_ == nullptr) {
    *reason = "cannot make a certificate store";
    return false;
  }
  int added = 0;
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    // sizeof counts the terminating null, so 28 - 1 skips the marker's 27 characters.
    at += sizeof kBegin - 1;
    const std::size_t end = pem.find(kEnd, at);
    // A block without its end marker ends the search; the blocks before it still count.
    if (end == std::string::npos) break;
    const std::string base64 = pem.substr(at, end - at);
    // Moves on before decoding, so that each `continue` below goes to the next block instead of
    // finding this one again.
    at = end + sizeof kEnd - 1;
    DWORD size = 0;
    // The first call only learns the decoded size; the second fills the buffer.
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr,
                              &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, der.data(),
                              &size, nullptr, nullptr)) {
      continue;
    }
    // A certificate repeated in the file is no error: the existing entry is used and `added` still
    // grows.
    if (CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_USE_EXISTING,
                                         nullptr)) {
      ++added;
    }
  }
  if (added == 0) {
    *reason = "no certificate in the trusted certificates file " + path;
    return false;
  }
  return true;
}

bool TrustedCertificates::Trust(PCCERT_CONTEXT server) const {
  if (store_ == nullptr || server == nullptr) return false;
  // The chain may use the certificates the server sent and those of the file.
  HCERTSTORE search = CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr);
  if (search == nullptr) return false;
  CertAddStoreToCollection(search, store_, 0, 0);
  if (server->hCertStore != nullptr) CertAddStoreToCollection(search, server->hCertStore, 0, 0);

  LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool trusted = false;
  // Nothing is fetched to complete the chain: what the server sent and the
  // file hold must be enough, and the check takes no time of its own.
  const DWORD flags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
  // Success here means only that a chain was built; its faults are in each link's trust status.
  if (CertGetCertificateChain(nullptr, server, nullptr, search, &para, flags, nullptr, &chain) && chain != nullptr &&
      chain->cChain > 0) {
    const CERT_SIMPLE_CHAIN& links = *chain->rgpChain[0];
    for (DWORD i = 0; i < links.cElement; ++i) {
      const CERT_CHAIN_ELEMENT& link = *links.rgpElement[i];
      // Tested before the lookup, so a listed certificate that has itself expired is not accepted.
      // With server, intermediate and root where the file holds the intermediate, link 0 passes
      // unmatched, link 1 matches, and the root is never examined.
      if ((link.TrustStatus.dwErrorStatus & ~kExpected) != 0) break;
      PCCERT_CONTEXT found = CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                        link.pCertContext, nullptr);
      if (found != nullptr) {
        CertFreeCertificateContext(found);
        trusted = true;
        break;
      }
    }
  }
  if (chain != nullptr) CertFreeCertificateChain(chain);
  // Closes only the collection; `store_` stays open for the next call.
  CertCloseStore(search, 0);
  return trusted;
}

}  // namespace velqo::platform::win32
