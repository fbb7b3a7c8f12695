// Schannel asks for no check of the server's certificate here (manual
// validation): the handshake goes on whatever it is, and the verdict is
// worked out after it from the certificate the server gave, so that the
// caller can keep an untrusted session or end it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <schannel.h>
#include <security.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/tls_win32.h"
#include "platform/win32/trusted_certificates_win32.h"

namespace velqo::platform::win32 {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One receive takes at most this much.
constexpr int kReceiveChunk = 16 * 1024 + 512;
// One read hands over at most this much; the rest stays in the session.
constexpr std::size_t kReadChunk = 64 * 1024;
// The content type of a TLS record that holds an alert.
constexpr unsigned char kAlertRecord = 21;

// The SSL policy's flag that leaves the name alone (the HTTP headers' name
// for it; the policy takes the same value).
constexpr DWORD kIgnoreCertificateName = 0x00001000;

constexpr ULONG kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

class Deadline {
 public:
  explicit Deadline(int ms) : end_(SteadyClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
  int Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }

 private:
  SteadyClock::time_point end_;
};

bool Readable(SOCKET s, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval wait{ms / 1000, (ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

enum class Received { kSome, kTimedOut, kClosed };

// Appends one receive's bytes, waiting for them up to the deadline.
Received ReceiveSome(SOCKET s, const Deadline& deadline, std::string* into) {
  if (!Readable(s, deadline.Left())) return Received::kTimedOut;
  char chunk[kReceiveChunk];
  const int got = recv(s, chunk, sizeof chunk, 0);
  if (got <= 0) return Received::kClosed;
  into->append(chunk, static_cast<std::size_t>(got));
  return Received::kSome;
}

// "TLSv1.2" and the like, as the other platforms name the protocols.
std::string ProtocolName(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLSv1.3";
  if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLSv1.2";
  if (protocol & SP_PROT_TLS1_1_CLIENT) return "TLSv1.1";
  if (protocol & SP_PROT_TLS1_0_CLIENT) return "TLSv1";
  return "SSL";
}

std::string Hex(SECURITY_STATUS status) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(status));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Narrow(const wchar_t* wide) {
  std::string text;
  for (; wide != nullptr && *wide != 0; ++wide) text += *wide < 0x80 ? static_cast<char>(*wide) : '?';
  return text;
}

// A name of the certificate ("www.example.org", "*.example.org") matches the
// host: case aside, the same, or a wildcard standing for the whole first
// label of a host with at least three.
bool NameMatches(const std::string& pattern, const std::string& host) {
  const std::string name = Lower(pattern);
  if (name == host) return true;
  if (name.size() < 3 || name.compare(0, 2, "*.") != 0) return false;
  const std::string rest = name.substr(1);  // ".example.org"
  if (rest.find('.', 1) == std::string::npos) return false;
  const std::size_t dot = host.find('.');
  return dot != std::string::npos && dot > 0 && host.compare(dot, std::string::npos, rest) == 0;
}

// The bytes of an address literal; empty when the host is a name.
std::string AddressBytes(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return "";
  std::string bytes;
  if (found->ai_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    bytes.assign(reinterpret_cast<const char*>(&v4->sin_addr), 4);
  } else if (found->ai_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
    bytes.assign(reinterpret_cast<const char*>(&v6->sin6_addr), 16);
  }
  freeaddrinfo(found);
  return bytes;
}

// The certificate names the host: an address literal among its addresses;
// a name among its DNS names, or, when it has none, as its common name.
bool CertificateNamesHost(PCCERT_CONTEXT certificate, const std::string& host) {
  const std::string address = AddressBytes(host);
  const std::string name = Lower(host);
  bool has_dns_names = false;
  bool matched = false;
  const PCERT_EXTENSION extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                      certificate->pCertInfo->rgExtension);
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (extension != nullptr &&
      CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                          CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    for (DWORD i = 0; i < names->cAltEntry && !matched; ++i) {
      const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
      if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
        has_dns_names = true;
        matched = address.empty() && NameMatches(Narrow(entry.pwszDNSName), name);
      } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && !address.empty()) {
        matched = entry.IPAddress.cbData == address.size() &&
                  std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
      }
    }
    LocalFree(names);
  }
  if (matched || has_dns_names || !address.empty()) return matched;
  char common[256] = {};
  CertGetNameStringA(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), common,
                     sizeof common);
  return NameMatches(common, name);
}

// The chain against the system's authorities, for a server: empty when it
// checks out, else why not.
std::string SystemChainFault(PCCERT_CONTEXT certificate) {
  LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, 0, nullptr, &chain) ||
      chain == nullptr) {
    return "the certificate's chain cannot be built";
  }
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = kIgnoreCertificateName;  // the name is checked apart
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The chain's own status first: wine's policy lets a chain that ends
  // short of any authority pass.
  const DWORD errors = chain->TrustStatus.dwErrorStatus &
                       ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  std::string fault;
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) {
    fault = "certificate has expired";
  } else if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
    fault = "unable to get a trusted issuer certificate";
  } else if (errors != 0) {
    fault = "the certificate's chain does not check out (" + Hex(static_cast<SECURITY_STATUS>(errors)) + ")";
  } else if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    fault = "the certificate's chain cannot be checked";
  } else if (status.dwError == static_cast<DWORD>(CERT_E_EXPIRED)) {
    fault = "certificate has expired";
  } else if (status.dwError == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT) ||
             status.dwError == static_cast<DWORD>(CERT_E_CHAINING)) {
    fault = "unable to get a trusted issuer certificate";
  } else if (status.dwError != 0) {
    fault = "the certificate does not check out (" + Hex(static_cast<SECURITY_STATUS>(status.dwError)) + ")";
  }
  CertFreeCertificateChain(chain);
  return fault;
}

// How the server's certificate checks out: empty when it does, else why not.
std::string CertificateFault(PCCERT_CONTEXT certificate, const std::string& host,
                             const TrustedCertificates* trusted) {
  if (CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0) return "certificate has expired or is not yet valid";
  if (trusted != nullptr) {
    if (!trusted->Trust(certificate)) return "unable to get a trusted issuer certificate";
  } else if (const std::string fault = SystemChainFault(certificate); !fault.empty()) {
    return fault;
  }
  if (!CertificateNamesHost(certificate, host)) {
    return AddressBytes(host).empty() ? "hostname mismatch" : "IP address mismatch";
  }
  return "";
}

class SchannelChannel final : public TlsChannel {
 public:
  SchannelChannel(SOCKET s, const std::string& host) : socket_(s), host_(host) {
    SecInvalidateHandle(&credentials_);
    SecInvalidateHandle(&context_);
  }
  ~SchannelChannel() override {
    if (SecIsValidHandle(&context_)) DeleteSecurityContext(&context_);
    if (SecIsValidHandle(&credentials_)) FreeCredentialsHandle(&credentials_);
  }
  SchannelChannel(const SchannelChannel&) = delete;
  SchannelChannel& operator=(const SchannelChannel&) = delete;

  // The handshake; empty when it made a session, else why not.
  std::string Handshake(int limit_ms) {
    SCHANNEL_CRED wanted{};
    wanted.dwVersion = SCHANNEL_CRED_VERSION;
    wanted.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    SECURITY_STATUS status = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                                       SECPKG_CRED_OUTBOUND, nullptr, &wanted, nullptr, nullptr,
                                                       &credentials_, &expiry);
    if (status != SEC_E_OK) {
      // A system that knows no TLS 1.3 may refuse to be offered it.
      wanted.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
      status = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                         &wanted, nullptr, nullptr, &credentials_, &expiry);
    }
    if (status != SEC_E_OK) {
      SecInvalidateHandle(&credentials_);
      return "TLS cannot be set up (" + Hex(status) + ")";
    }
    const Deadline deadline(limit_ms);
    bool started = false;
    for (;;) {
      SecBuffer in[2] = {{static_cast<ULONG>(encrypted_.size()), SECBUFFER_TOKEN, encrypted_.data()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
      ULONG attributes = 0;
      status = InitializeSecurityContextA(&credentials_, started ? &context_ : nullptr,
                                          const_cast<char*>(host_.c_str()), kContextFlags, 0, 0,
                                          started ? &in_desc : nullptr, 0, &context_, &out_desc,
                                          &attributes, &expiry);
      if (!started && status != SEC_I_CONTINUE_NEEDED && status != SEC_E_OK) {
        SecInvalidateHandle(&context_);  // two statements: no context was made
      }
      started = true;
      if (out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
        const bool sent = SendAll(socket_, {static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer});
        FreeContextBuffer(out[0].pvBuffer);
        if (!sent) return "the connection closed during the TLS handshake";
      }
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (const std::string fault = ReceiveForHandshake(deadline); !fault.empty()) return fault;
        continue;
      }
      // What the call did not take is the start of the next message.
      if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
        encrypted_.erase(0, encrypted_.size() - in[1].cbBuffer);
      } else {
        encrypted_.clear();
      }
      if (status == SEC_E_OK) return "";
      if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;  // asked for a certificate of ours: we have none
      if (status != SEC_I_CONTINUE_NEEDED) return "the TLS handshake failed (" + Hex(status) + ")";
      if (encrypted_.empty()) {
        if (const std::string fault = ReceiveForHandshake(deadline); !fault.empty()) return fault;
      }
    }
  }

  // The session as the other platforms name it, and whether it is TLS 1.2 at least.
  bool Describe(std::string* session) {
    SecPkgContext_ConnectionInfo info{};
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) {
      *session = "TLS";
      return true;  // what was offered is all it can be
    }
    *session = ProtocolName(info.dwProtocol) + " " + std::to_string(info.dwCipherStrength) + "-bit cipher";
    return (info.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) != 0;
  }

  bool Sizes() { return QueryContextAttributesA(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_) == SEC_E_OK; }

  PCCERT_CONTEXT ServerCertificate() {
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK) return nullptr;
    return certificate;
  }

  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t size = bytes.size() < sizes_.cbMaximumMessage ? bytes.size() : sizes_.cbMaximumMessage;
      std::vector<char> message(sizes_.cbHeader + size + sizes_.cbTrailer);
      std::memcpy(message.data() + sizes_.cbHeader, bytes.data(), size);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, message.data()},
          {static_cast<ULONG>(size), SECBUFFER_DATA, message.data() + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, message.data() + sizes_.cbHeader + size},
          {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      if (EncryptMessage(&context_, 0, &desc, 0) != SEC_E_OK) return false;
      const std::size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
      if (!SendAll(socket_, {message.data(), total})) return false;
      bytes.remove_prefix(size);
    }
    return true;
  }

  Got Read(std::string* data, int limit_ms) override {
    const Deadline deadline(limit_ms);
    std::size_t taken = 0;
    for (;;) {
      if (ended_) return taken > 0 ? Got::kData : Got::kClosed;
      if (!encrypted_.empty()) {
        const Decrypted decrypted = DecryptOne(data, &taken);
        if (decrypted == Decrypted::kEnded) {
          ended_ = true;  // what came with the end is handed over first
          continue;
        }
        if (decrypted == Decrypted::kMore && taken < kReadChunk) continue;
        if (taken > 0) return Got::kData;
      }
      if (taken > 0) return Got::kData;
      // A record that is not data (a session ticket) or only half here: wait on.
      const Received received = ReceiveSome(socket_, deadline, &encrypted_);
      if (received == Received::kTimedOut) return Got::kNothing;
      if (received == Received::kClosed) return Got::kClosed;
    }
  }

  void Close() override {
    DWORD token = SCHANNEL_SHUTDOWN;
    SecBuffer control[1] = {{sizeof token, SECBUFFER_TOKEN, &token}};
    SecBufferDesc control_desc{SECBUFFER_VERSION, 1, control};
    if (ApplyControlToken(&context_, &control_desc) != SEC_E_OK) return;
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    TimeStamp expiry;
    InitializeSecurityContextA(&credentials_, &context_, const_cast<char*>(host_.c_str()), kContextFlags, 0, 0,
                               nullptr, 0, &context_, &out_desc, &attributes, &expiry);
    if (out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
      // The closing alert goes out if the socket takes it; nothing waits for the peer's.
      send(socket_, static_cast<const char*>(out[0].pvBuffer), static_cast<int>(out[0].cbBuffer), 0);
      FreeContextBuffer(out[0].pvBuffer);
    }
  }

 private:
  enum class Decrypted {
    kMore,     // a record was taken; more may follow in what is held
    kNeedMore, // the next record is not whole yet
    kEnded,    // the peer closed the session, or it broke
  };

  std::string ReceiveForHandshake(const Deadline& deadline) {
    switch (ReceiveSome(socket_, deadline, &encrypted_)) {
      case Received::kSome: return "";
      case Received::kTimedOut: return "the TLS handshake did not end in time";
      case Received::kClosed: break;
    }
    return "the connection closed during the TLS handshake";
  }

  // Decrypts the first record of what is held.
  Decrypted DecryptOne(std::string* data, std::size_t* taken) {
    const unsigned char record_type = static_cast<unsigned char>(encrypted_[0]);
    SecBuffer buffers[4] = {{static_cast<ULONG>(encrypted_.size()), SECBUFFER_DATA, encrypted_.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&context_, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return Decrypted::kNeedMore;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      return Decrypted::kEnded;
    }
    std::string extra;
    bool gave_data = false;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
        data->append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        *taken += buffer.cbBuffer;
        gave_data = true;
      } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0) {
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
    }
    encrypted_ = std::move(extra);
    // wine answers the peer's closing alert as an empty record: an alert
    // record that gave no data ends the session as the system's context
    // expiry does (TLS 1.2 shows the record's type outside its encryption).
    if (status == SEC_I_CONTEXT_EXPIRED || (record_type == kAlertRecord && !gave_data)) return Decrypted::kEnded;
    if (status == SEC_I_RENEGOTIATE && !Renegotiate()) return Decrypted::kEnded;
    return encrypted_.empty() ? Decrypted::kNeedMore : Decrypted::kMore;
  }

  // A message of the handshake protocol after the handshake (TLS 1.3's
  // session tickets and key updates come so): the context takes what is
  // held, and answers it when it has to.
  bool Renegotiate() {
    SecBuffer in[2] = {{static_cast<ULONG>(encrypted_.size()), SECBUFFER_TOKEN, encrypted_.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status =
        InitializeSecurityContextA(&credentials_, &context_, const_cast<char*>(host_.c_str()), kContextFlags, 0, 0,
                                   &in_desc, 0, &context_, &out_desc, &attributes, &expiry);
    bool sent = true;
    if (out[0].cbBuffer > 0 && out[0].pvBuffer != nullptr) {
      sent = SendAll(socket_, {static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer});
      FreeContextBuffer(out[0].pvBuffer);
    }
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
      encrypted_.erase(0, encrypted_.size() - in[1].cbBuffer);
    } else {
      encrypted_.clear();
    }
    return sent && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED);
  }

  SOCKET socket_;
  std::string host_;
  CredHandle credentials_;
  CtxtHandle context_;
  SecPkgContext_StreamSizes sizes_{};
  std::string encrypted_;  // received, not yet decrypted
  bool ended_ = false;     // the peer closed the session, or it broke
};

}  // namespace

bool SendAll(SOCKET s, std::string_view bytes) {
  constexpr std::size_t kChunk = 64 * 1024;
  while (!bytes.empty()) {
    const int chunk = bytes.size() > kChunk ? static_cast<int>(kChunk) : static_cast<int>(bytes.size());
    const int sent = send(s, bytes.data(), chunk, 0);
    if (sent == SOCKET_ERROR || sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::unique_ptr<TlsChannel> StartTlsChannel(SOCKET s, const std::string& host, const TlsRequest& request,
                                            TlsResult* result) {
  *result = TlsResult{};
  std::unique_ptr<TrustedCertificates> trusted;
  if (!request.trusted_certificates.empty()) {
    trusted = std::make_unique<TrustedCertificates>();
    std::string reason;
    if (!trusted->Load(request.trusted_certificates, &reason)) {
      result->outcome = TlsOutcome::kUnusable;
      result->detail = "cannot use the trusted certificates file " + request.trusted_certificates + ": " + reason;
      return nullptr;
    }
  }
  // Nothing may come before the client's hello: bytes that did were sent in
  // clear by someone, and are no part of a handshake.
  if (Readable(s, 0)) {
    result->detail = "data arrived before the TLS handshake";
    return nullptr;
  }
  auto channel = std::make_unique<SchannelChannel>(s, host);
  if (const std::string fault = channel->Handshake(request.limit_ms); !fault.empty()) {
    result->detail = fault;
    return nullptr;
  }
  if (!channel->Describe(&result->session)) {
    result->detail = "the server would not speak TLS 1.2 or later (" + result->session + ")";
    return nullptr;
  }
  if (!channel->Sizes()) {
    result->detail = "the TLS session cannot be used";
    return nullptr;
  }
  PCCERT_CONTEXT certificate = channel->ServerCertificate();
  if (certificate == nullptr) {
    result->outcome = TlsOutcome::kUntrusted;
    result->detail = "the server gave no certificate";
    return channel;
  }
  result->detail = CertificateFault(certificate, host, trusted.get());
  result->outcome = result->detail.empty() ? TlsOutcome::kTrusted : TlsOutcome::kUntrusted;
  CertFreeCertificateContext(certificate);
  return channel;
}

}  // namespace velqo::platform::win32
