// The HTTP client over libcurl: TLS by OpenSSL with the server's certificate
// and name always checked, the proxy that the environment names (http_proxy,
// https_proxy, no_proxy, as libcurl reads them), no redirects. libcurl is
// loaded at the first request (LibraryOnDemand), so only its header is used
// at build time: the types and the numbers of its options.
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/posix/library_on_demand.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The calls of libcurl that a request makes.
struct CurlCalls {
  CURL* (*easy_init)();
  CURLcode (*setopt)(CURL*, CURLoption, ...);
  CURLcode (*perform)(CURL*);
  CURLcode (*getinfo)(CURL*, CURLINFO, ...);
  void (*cleanup)(CURL*);
  void (*reset)(CURL*);
  const char* (*strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// libcurl, loaded and started once; null with `error` filled when it cannot be.
const CurlCalls* Curl(std::string* error) {
  static const char* const kNames[] = {"curl_global_init",   "curl_easy_init",    "curl_easy_setopt",
                                       "curl_easy_perform",  "curl_easy_getinfo", "curl_easy_cleanup",
                                       "curl_easy_reset",    "curl_easy_strerror", "curl_slist_append",
                                       "curl_slist_free_all"};
  constexpr int kCount = sizeof kNames / sizeof kNames[0];
  static LibraryOnDemand library("libcurl.so.4");
  static void* symbols[kCount] = {};
  static CurlCalls calls{};
  static bool started = false;
  if (!library.Open(kNames, symbols, kCount, error)) return nullptr;
  if (!started) {
    auto global_init = reinterpret_cast<CURLcode (*)(long)>(symbols[0]);
    calls = {reinterpret_cast<CURL* (*)()>(symbols[1]),
             reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(symbols[2]),
             reinterpret_cast<CURLcode (*)(CURL*)>(symbols[3]),
             reinterpret_cast<CURLcode (*)(CURL*, CURLINFO, ...)>(symbols[4]),
             reinterpret_cast<void (*)(CURL*)>(symbols[5]),
             reinterpret_cast<void (*)(CURL*)>(symbols[6]),
             reinterpret_cast<const char* (*)(CURLcode)>(symbols[7]),
             reinterpret_cast<curl_slist* (*)(curl_slist*, const char*)>(symbols[8]),
             reinterpret_cast<void (*)(curl_slist*)>(symbols[9])};
    started = global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started) {
      *error = "libcurl cannot be started";
      return nullptr;
    }
  }
  return &calls;
}

bool IsHttps(const std::string& url) {
  static const char kScheme[] = "https://";
  if (url.size() < sizeof kScheme - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != kScheme[i]) return false;
  }
  return true;
}

// What the callbacks of one transfer share.
struct Transfer {
  const HttpRequest* request = nullptr;  // the body to send, and what to ask before it goes
  std::size_t read = 0;                  // how much of it went to libcurl
  bool asked = false;                    // before_body was asked
  bool held_back = false;                // and answered false
  std::string body;
  bool too_long = false;
  std::size_t to_send = 0;
  SteadyClock::time_point started;
  SteadyClock::time_point sent_at;
  bool sent = false;
  int connect_ms = 0;
  int answer_ms = 0;
  HttpOutcome timed_out = HttpOutcome::kAnswered;  // set when the progress callback gave up
  bool stopped = false;  // it gave up because a stop was asked for
};

// The body handed to libcurl as it asks. There is no way back: libcurl
// cannot rewind it, so a connection that died after the body went out is
// never sent the body again (CURLE_SEND_FAIL_REWIND), and a page never goes
// twice; before the body went, a fresh connection takes it as a first.
std::size_t GiveBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // The connection and TLS stand: the body is about to go.
  if (!transfer->asked) {
    transfer->asked = true;
    if (transfer->request->before_body && !transfer->request->before_body()) {
      transfer->held_back = true;
      return CURL_READFUNC_ABORT;
    }
  }
  const std::string& body = transfer->request->body;
  const std::size_t room = size * count;
  const std::size_t left = body.size() - transfer->read;
  const std::size_t n = left < room ? left : room;
  body.copy(data, n, transfer->read);
  transfer->read += n;
  return n;
}

std::size_t TakeAnswer(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->body.size() + bytes > kLongestHttpAnswer) {
    transfer->too_long = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

long Milliseconds(SteadyClock::duration span) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

// libcurl bounds the connect; this bounds the rest: the body must be sent
// within the answer time-out of the connect's end at the latest, and the
// whole answer must come within the answer time-out of the body's end.
int WatchTime(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  const SteadyClock::time_point now = SteadyClock::now();
  if (!transfer->sent && uploaded >= static_cast<curl_off_t>(transfer->to_send)) {
    transfer->sent = true;
    transfer->sent_at = now;
  }
  if (StopRequested()) {
    transfer->stopped = true;
    transfer->timed_out = transfer->sent ? HttpOutcome::kNoAnswer : HttpOutcome::kTimedOutBeforeSending;
    return 1;
  }
  if (transfer->sent) {
    if (Milliseconds(now - transfer->sent_at) <= transfer->answer_ms) return 0;
    transfer->timed_out = HttpOutcome::kNoAnswer;
  } else {
    if (Milliseconds(now - transfer->started) <= transfer->connect_ms + transfer->answer_ms) return 0;
    transfer->timed_out = HttpOutcome::kTimedOutBeforeSending;
  }
  return 1;
}

HttpOutcome Classify(CURLcode code, bool body_sent) {
  switch (code) {
    case CURLE_OK:
      return HttpOutcome::kAnswered;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpOutcome::kUnusable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpOutcome::kCertificateRejected;
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpOutcome::kUnresolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
      return HttpOutcome::kConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return body_sent ? HttpOutcome::kNoAnswer : HttpOutcome::kTimedOutBeforeSending;
    case CURLE_SEND_FAIL_REWIND:
      // A kept connection died once the body had gone over it: the carrier may hold the page.
      return HttpOutcome::kLostAfterSending;
    default:
      // The connection broke, or the answer was cut off or unreadable: the
      // carrier may hold the page only when it got the whole body.
      return body_sent ? HttpOutcome::kLostAfterSending : HttpOutcome::kConnectFailed;
  }
}

class CurlHttpClient final : public HttpClient {
 public:
  HttpResult Post(const HttpRequest& request) override {
    HttpResult result;
    if (IsHttps(request.url) && !request.trusted_certificates.empty() &&
        access(request.trusted_certificates.c_str(), R_OK) != 0) {
      result.detail = "cannot read the trusted certificates file " + request.trusted_certificates;
      return result;
    }
    const CurlCalls* lib = Curl(&result.detail);
    if (lib == nullptr) return result;
    // A kept handle keeps its connection (reset leaves libcurl's connections alone).
    CURL* curl = keeps_ > 0 ? kept_ : nullptr;
    if (curl != nullptr) {
      lib->reset(curl);
    } else {
      curl = lib->easy_init();
    }
    if (curl == nullptr) {
      result.detail = "libcurl cannot be started";
      return result;
    }
    if (keeps_ > 0) kept_ = curl;
    Transfer transfer;
    transfer.request = &request;
    transfer.to_send = request.body.size();
    transfer.connect_ms = request.connect_timeout_ms > 0 ? request.connect_timeout_ms : 1;
    transfer.answer_ms = request.answer_timeout_ms > 0 ? request.answer_timeout_ms : 1;
    char error[CURL_ERROR_SIZE] = {};
    const std::string content_type = "Content-Type: " + request.content_type;
    curl_slist* headers = lib->slist_append(nullptr, content_type.c_str());
    // The body goes with the request at once, never after a 100 Continue.
    headers = lib->slist_append(headers, "Expect:");

    lib->setopt(curl, CURLOPT_URL, request.url.c_str());
    lib->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->setopt(curl, CURLOPT_ERRORBUFFER, error);
    lib->setopt(curl, CURLOPT_USERAGENT, "Velqo/1.2");
    lib->setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib->setopt(curl, CURLOPT_POST, 1L);
    lib->setopt(curl, CURLOPT_READFUNCTION, GiveBody);
    lib->setopt(curl, CURLOPT_READDATA, &transfer);
    lib->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    lib->setopt(curl, CURLOPT_WRITEFUNCTION, TakeAnswer);
    lib->setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib->setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kLongestHttpAnswer));
    // TLS 1.2 at least, whatever the system's policy allows.
    lib->setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    lib->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.trusted_certificates.empty()) {
      // The file alone decides: the system's folder of authorities is left out.
      lib->setopt(curl, CURLOPT_CAINFO, request.trusted_certificates.c_str());
      lib->setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    lib->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.connect_ms));
    // A last bound in case the progress callback is not called in time.
    lib->setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(transfer.connect_ms) + 2L * transfer.answer_ms);
    lib->setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->setopt(curl, CURLOPT_XFERINFOFUNCTION, WatchTime);
    lib->setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    transfer.started = SteadyClock::now();
    const CURLcode code = lib->perform(curl);
    curl_off_t uploaded = 0;
    lib->getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    // What libcurl took of the body counts too: a try that died after it, on
    // a kept connection, leaves the count of the fresh one.
    const bool body_sent = uploaded >= static_cast<curl_off_t>(request.body.size()) ||
                           (!request.body.empty() && transfer.read >= request.body.size());
    long status = 0;
    lib->getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    lib->slist_free_all(headers);
    if (curl != kept_) lib->cleanup(curl);

    if (transfer.held_back) {
      result.outcome = HttpOutcome::kHeldBack;
      result.detail = "held back before the page was sent";
      return result;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.timed_out != HttpOutcome::kAnswered) {
      result.outcome = transfer.timed_out;
      result.detail = transfer.timed_out == HttpOutcome::kNoAnswer ? "no answer within the time-out"
                                                                   : "the time-out passed before the page was sent";
      if (transfer.stopped) {
        result.detail = transfer.timed_out == HttpOutcome::kNoAnswer ? "stopped before the answer came"
                                                                     : "stopped before the page was sent";
      }
      return result;
    }
    result.outcome = Classify(code, body_sent);
    if (result.outcome == HttpOutcome::kAnswered) {
      result.status = static_cast<int>(status);
      result.body = std::move(transfer.body);
      return result;
    }
    if (transfer.too_long || code == CURLE_FILESIZE_EXCEEDED) {
      result.detail = "the answer is longer than " + std::to_string(kLongestHttpAnswer) + " bytes";
    } else {
      result.detail = error[0] != '\0' ? error : lib->strerror(code);
    }
    return result;
  }

  std::unique_ptr<HttpKeep> KeepConnections() override { return std::make_unique<Keep>(*this); }

 private:
  class Keep final : public HttpKeep {
   public:
    explicit Keep(CurlHttpClient& owner) : owner_(owner) { ++owner_.keeps_; }
    ~Keep() override {
      if (--owner_.keeps_ > 0 || owner_.kept_ == nullptr) return;
      std::string error;
      if (const CurlCalls* lib = Curl(&error)) lib->cleanup(owner_.kept_);
      owner_.kept_ = nullptr;
    }

   private:
    CurlHttpClient& owner_;
  };

  int keeps_ = 0;
  CURL* kept_ = nullptr;  // the handle, and with it the connection, that posts share while kept
};

}  // namespace

HttpClient& Http() {
  static CurlHttpClient client;
  return client;
}

}  // namespace velqo::platform::posix
