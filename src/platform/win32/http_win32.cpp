// The HTTP client over WinHTTP: the user's proxy settings (else the
// machine's), the server's certificate and name always checked by the
// system, no redirects. With a file of trusted certificates the system's
// authorities are set aside and the chain is checked against the file once
// the TLS session stands, when WinHTTP tells that it is about to write the
// request; a chain that does not lead to the file closes the request there,
// before anything of it is written. WinHTTP may write the request's head
// all the same (wine does), and where that notice does not come with the
// server's certificate the chain is checked after the head: either way the
// body, so the page, never reaches a server that fails the check.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

#include "platform/win32/trusted_certificates_win32.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// Closes a WinHTTP handle when it goes.
struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// "WinHTTP error 12029: the system's words".
std::string Describe(DWORD error) {
  std::string detail = "WinHTTP error " + std::to_string(error);
  char* words = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleA("winhttp.dll"), error, 0, reinterpret_cast<LPSTR>(&words), 0, nullptr);
  if (length > 0 && words != nullptr) {
    std::string text(words, length);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) detail += ": " + text;
  }
  if (words != nullptr) LocalFree(words);
  return detail;
}

// WinHTTP's own code for a wait that ran out, or the socket's (wine's).
bool IsTimeout(DWORD error) { return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT; }

bool IsCertificateError(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return true;
    default:
      return false;
  }
}

// What a failure before the whole body was sent comes to: nothing posted.
HttpOutcome BeforeSending(DWORD error, bool certificate_failed) {
  if (certificate_failed || IsCertificateError(error)) return HttpOutcome::kCertificateRejected;
  if (IsTimeout(error)) return HttpOutcome::kTimedOutBeforeSending;
  if (error == ERROR_WINHTTP_INVALID_URL || error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) {
    return HttpOutcome::kUnusable;
  }
  if (error == ERROR_WINHTTP_NAME_NOT_RESOLVED) return HttpOutcome::kUnresolved;
  return HttpOutcome::kConnectFailed;
}

// The notices this client asks for: the secure failure, and the one that
// comes just before the request is written to the connection.
constexpr DWORD kNotices = WINHTTP_CALLBACK_STATUS_SECURE_FAILURE | WINHTTP_CALLBACK_STATUS_SENDING_REQUEST;

// What the notices of one exchange learn, kept by the exchange.
struct Watch {
  const TrustedCertificates* trusted = nullptr;  // none: the system's authorities decide
  bool certificate_failed = false;  // the certificate, not the connection, was at fault
  bool checked = false;             // the chain led to the file before the request went
  bool stopped = false;             // the request was closed before it went
};

// True when the server's certificate of the TLS session is at hand and its
// chain leads to the file; *at_hand says whether it was.
bool ChainTrusted(HINTERNET request, const TrustedCertificates& trusted, bool* at_hand) {
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  *at_hand = WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) && server != nullptr;
  const bool ok = *at_hand && trusted.Trust(server);
  if (server != nullptr) CertFreeCertificateContext(server);
  return ok;
}

// The secure-failure notice says that the certificate, not the connection,
// was at fault, where the error code alone does not. The sending notice
// comes once the TLS session stands and before anything of the request is
// written: a chain that does not lead to the file closes the request there.
void CALLBACK Notice(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (context == 0) return;
  Watch& watch = *reinterpret_cast<Watch*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) {
    watch.certificate_failed = true;
  } else if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && watch.trusted != nullptr && !watch.stopped) {
    bool at_hand = false;
    if (ChainTrusted(request, *watch.trusted, &at_hand)) {
      watch.checked = true;
    } else if (at_hand) {
      watch.certificate_failed = true;
      watch.stopped = true;
      WinHttpCloseHandle(request);
    }
  }
}

// The proxy of the user's settings for this URL: a script or detection when
// they ask for one, else the proxy they name. Without user settings, the
// session's own (the machine's WinHTTP settings) holds.
void UseUserProxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
  bool chosen = false;
  if (user.fAutoDetect || user.lpszAutoConfigUrl != nullptr) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (user.fAutoDetect) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (user.lpszAutoConfigUrl != nullptr) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &found)) {
      chosen = WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &found, sizeof found) != FALSE;
      if (found.lpszProxy != nullptr) GlobalFree(found.lpszProxy);
      if (found.lpszProxyBypass != nullptr) GlobalFree(found.lpszProxyBypass);
    }
  }
  if (!chosen && user.lpszProxy != nullptr) {
    WINHTTP_PROXY_INFO named{};
    named.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    named.lpszProxy = user.lpszProxy;
    named.lpszProxyBypass = user.lpszProxyBypass;
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &named, sizeof named);
  }
  if (user.lpszAutoConfigUrl != nullptr) GlobalFree(user.lpszAutoConfigUrl);
  if (user.lpszProxy != nullptr) GlobalFree(user.lpszProxy);
  if (user.lpszProxyBypass != nullptr) GlobalFree(user.lpszProxyBypass);
}

// The headers of the answer have a wait of their own besides the receive
// time-out of each read.
void SetWaits(HINTERNET handle, int connect_ms, int exchange_ms) {
  WinHttpSetTimeouts(handle, connect_ms, connect_ms, exchange_ms, exchange_ms);
  DWORD headers_ms = static_cast<DWORD>(exchange_ms);
  WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_ms, sizeof headers_ms);
}

HttpResult Failed(HttpOutcome outcome, std::string detail) {
  HttpResult result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

HttpResult FailedBeforeSending(DWORD error, bool certificate_failed = false) {
  return Failed(BeforeSending(error, certificate_failed), Describe(error));
}

// The answer after the body was sent: its status and all of its body.
HttpResult ReadAnswer(HINTERNET request, int answer_ms) {
  const DWORD started = GetTickCount();
  if (!WinHttpReceiveResponse(request, nullptr)) {
    const DWORD error = GetLastError();
    return Failed(IsTimeout(error) ? HttpOutcome::kNoAnswer : HttpOutcome::kLostAfterSending,
                  Describe(error));
  }
  HttpResult result;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  DWORD announced = 0;
  size = sizeof announced;
  const bool has_length = WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                              WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size,
                                              WINHTTP_NO_HEADER_INDEX) != FALSE;
  char chunk[8192];
  for (;;) {
    if (static_cast<int>(GetTickCount() - started) > answer_ms) {
      return Failed(HttpOutcome::kNoAnswer, "no whole answer within the time-out");
    }
    DWORD got = 0;
    if (!WinHttpReadData(request, chunk, sizeof chunk, &got)) {
      const DWORD error = GetLastError();
      return Failed(IsTimeout(error) ? HttpOutcome::kNoAnswer : HttpOutcome::kLostAfterSending,
                    Describe(error));
    }
    if (got == 0) break;
    if (result.body.size() + got > kLongestHttpAnswer) {
      return Failed(HttpOutcome::kLostAfterSending,
                    "the answer is longer than " + std::to_string(kLongestHttpAnswer) + " bytes");
    }
    result.body.append(chunk, got);
  }
  if (has_length && result.body.size() < announced) {
    return Failed(HttpOutcome::kLostAfterSending, "the answer was cut off after " +
                                                      std::to_string(result.body.size()) + " of " +
                                                      std::to_string(announced) + " bytes");
  }
  result.outcome = HttpOutcome::kAnswered;
  result.status = static_cast<int>(status);
  return result;
}

class WinHttpClient final : public HttpClient {
 public:
  HttpResult Post(const HttpRequest& request) override {
    const std::wstring url = Wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
      return Failed(HttpOutcome::kUnusable, "not an http:// or https:// URL: " + request.url);
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    path = path.substr(0, path.find(L'#'));  // a fragment stays with the client
    if (path.empty()) path = L"/";

    TrustedCertificates trusted;
    const bool own_trust = secure && !request.trusted_certificates.empty();
    std::string reason;
    if (own_trust && !trusted.Load(request.trusted_certificates, &reason)) {
      return Failed(HttpOutcome::kUnusable, reason);
    }
    const int connect_ms = request.connect_timeout_ms > 0 ? request.connect_timeout_ms : 1;
    const int answer_ms = request.answer_timeout_ms > 0 ? request.answer_timeout_ms : 1;

    Watch watch;
    if (own_trust) watch.trusted = &trusted;
    Handle session(WinHttpOpen(L"Velqo/1.2", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (session == nullptr) return FailedBeforeSending(GetLastError());
    // TLS 1.2 at least, whatever the system's own policy would allow; a
    // system that knows no TLS 1.3 takes 1.2 alone.
    constexpr DWORD kTls12 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    DWORD protocols = kTls12 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      protocols = kTls12;
      WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (connection == nullptr) return FailedBeforeSending(GetLastError());
    Handle exchange(WinHttpOpenRequest(connection.get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (exchange == nullptr) return FailedBeforeSending(GetLastError());
    UseUserProxy(session.get(), exchange.get(), url);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (own_trust) {
      // Only the authority is left to this layer; the name, the dates and
      // the rest the system still checks.
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      WinHttpSetOption(exchange.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&watch);
    WinHttpSetOption(exchange.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    WinHttpSetStatusCallback(exchange.get(), Notice, kNotices, 0);

    // The connection, the TLS session and the request's head, within the
    // connect time-out.
    SetWaits(exchange.get(), connect_ms, connect_ms);
    const std::wstring headers = Wide("Content-Type: " + request.content_type + "\r\n");
    const DWORD started = GetTickCount();
    const bool head_sent =
        WinHttpSendRequest(exchange.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                           WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(request.body.size()), 0) != FALSE;
    const DWORD error = head_sent ? ERROR_SUCCESS : GetLastError();
    const std::string untrusted =
        "the server's certificate is not from an authority of " + request.trusted_certificates;
    if (watch.stopped) {
      // The notice closed the request. Where the send went on all the same
      // (wine), the head went out and the body stays here.
      exchange.release();
      return Failed(HttpOutcome::kCertificateRejected,
                    untrusted + (head_sent ? "; the request was closed before it went, yet its head went out; "
                                             "the body did not"
                                           : "; the request was closed before anything of it went"));
    }
    if (!head_sent) {
      HttpResult failed = FailedBeforeSending(error, watch.certificate_failed);
      // A failure that comes only when the whole wait has passed is the wait
      // running out, whatever the code (wine reports a TLS handshake that
      // never comes as a failed secure channel).
      if (failed.outcome == HttpOutcome::kConnectFailed &&
          static_cast<int>(GetTickCount() - started) >= connect_ms) {
        failed.outcome = HttpOutcome::kTimedOutBeforeSending;
      }
      return failed;
    }
    bool at_hand = false;
    if (own_trust && !watch.checked && !ChainTrusted(exchange.get(), trusted, &at_hand)) {
      // The sending notice did not settle it: the head is out, the body
      // stays here.
      return Failed(HttpOutcome::kCertificateRejected,
                    untrusted + "; found once the request's head had gone out; the body did not");
    }

    // The connection, TLS and the head stand: the body is about to go.
    if (request.before_body && !request.before_body()) {
      return Failed(HttpOutcome::kHeldBack, "held back before the page was sent");
    }
    SetWaits(exchange.get(), connect_ms, answer_ms);
    std::size_t sent = 0;
    while (sent < request.body.size()) {
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(request.body.size() - sent);
      if (!WinHttpWriteData(exchange.get(), request.body.data() + sent, chunk, &wrote) || wrote == 0) {
        return FailedBeforeSending(GetLastError());
      }
      sent += wrote;
    }
    return ReadAnswer(exchange.get(), answer_ms);
  }
};

}  // namespace

HttpClient& Http() {
  static WinHttpClient client;
  return client;
}

}  // namespace velqo::platform::win32
