/*
 * Serves the gateway over HTTP with three kinds of threads around one State: an acceptor takes
 * sockets and hands them to libmicrohttpd, the library's threads run the callbacks, and a watchdog
 * cuts slow requests. Start builds the State and launches them; Stop ends them in a set order,
 * because they use what its later steps destroy. A mutex guards the table of open connections,
 * while the configuration is an immutable object swapped atomically. OnRequest gathers a body over
 * several calls, then checks path, method and caller before it turns to the Gateway.
 */
#include "http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>  // tcp_info with the bytes received, which glibc's lacks
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "alert_text.h"

namespace velqo::gateway {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The bytes a socket has taken in so far, as the kernel counts them.
uint64_t BytesReceived(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  // Zero on failure is never above a mark, so Watch does not take a failed reading for a new
  // request. Under HTTPS the count is of encrypted bytes, handshake included.
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return info.tcpi_bytes_received;
}

// One request's body as it comes, and how it is answered.
struct Request {
  std::string body;
  bool too_large = false;
};

bool ReadFile(const std::string& path, std::string* content) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  *content = text.str();
  return true;
}

std::string PeerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  if (info->client_addr->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text, sizeof text);
  } else {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

struct HttpListener::State {
  HttpListener* owner = nullptr;
  Gateway* gateway = nullptr;
  MHD_Daemon* daemon = nullptr;
  // Swapped whole on SIGHUP while requests read it.
  std::shared_ptr<const GatewayConfig> config;
  // The caller holds the returned pointer while it reads the limits, so a swap cannot free the
  // object under it.
  std::shared_ptr<const GatewayConfig> Config() const { return std::atomic_load(&config); }
  std::string certificate, key;

  // The watchdog's view of each open connection.
  struct Watched {
    int fd = -1;
    int64_t started_ms = 0;   // when the request under way began
    bool in_request = true;   // a connection owes its first request at once
    uint64_t bytes_mark = 0;  // bytes taken in when the last request ended
    bool cut = false;
  };
  std::mutex mutex;
  // Filled and emptied by OnConnection, marked by RequestIn and OnCompleted, read by Watch and
  // Open, each under `mutex`.
  std::map<MHD_Connection*, Watched> watched;
  std::condition_variable wake;
  bool stopping = false;
  std::thread watchdog;

  // The listening socket is ours: past the limit a connection is closed at
  // once, where libmicrohttpd would leave it waiting in the backlog.
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> quiesce{false};
  std::atomic<bool> stop_accepting{false};
  std::thread acceptor;

  int Open() {
    std::lock_guard<std::mutex> hold(mutex);
    return static_cast<int>(watched.size());
  }

  // One poll waits for both the eventfd and the listening socket; the 500 ms timeout has the flags
  // looked at again even without a wake-up. While quiescing only the first entry is polled, or
  // connections waiting in the backlog would make poll return at once, again and again.
  void Accept() {
    while (!stop_accepting) {
      pollfd polled[2] = {{wake_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}};
      ::poll(polled, quiesce ? 1 : 2, 500);
      if (stop_accepting) break;
      // Reading sets the eventfd's counter back to zero; left unread, it would keep poll from
      // waiting.
      if (polled[0].revents != 0) {
        uint64_t count;
        (void)!::read(wake_fd, &count, sizeof count);
      }
      if (quiesce) continue;
      for (;;) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // The limit is read afresh for each socket, so a reload counts at once. With 256 allowed
        // and 256 watched, the next one is closed; lowering the limit cuts none already open.
        if (Open() >= Config()->limits.connections) {
          ::close(fd);
          continue;
        }
        // It closes the socket itself when it cannot take it.
        MHD_add_connection(daemon, fd, reinterpret_cast<sockaddr*>(&peer), size);
      }
    }
  }

  // Looks at the connections about four times a second and holds the mutex except while it waits,
  // so OnConnection cannot erase an entry while its socket is being shut down.
  void Watch() {
    std::unique_lock<std::mutex> hold(mutex);
    while (!stopping) {
      wake.wait_for(hold, std::chrono::milliseconds(250));
      const int64_t now = NowMs();
      const int64_t allowed_ms = Config()->limits.request_seconds * 1000LL;
      for (auto& [connection, one] : watched) {
        if (one.cut) continue;
        // Between requests, bytes past the mark mean that the next one has begun. With a mark of
        // 900, a count of 900 is an idle connection and 901 starts the clock, at this tick rather
        // than when the byte came.
        if (!one.in_request) {
          if (BytesReceived(one.fd) > one.bytes_mark) {
            one.in_request = true;
            one.started_ms = now;
          }
          continue;
        }
        // With request_seconds at 10, allowed_ms is 10000: a request 10000 ms old stays, and the
        // first tick past that cuts it. Bytes that trickle in do not move started_ms.
        if (now - one.started_ms > allowed_ms) {
          // libmicrohttpd sees the end of the stream and closes it.
          ::shutdown(one.fd, SHUT_RDWR);
          one.cut = true;
        }
      }
    }
  }
};

namespace {

using State = HttpListener::State;

void OnConnection(void* cls, MHD_Connection* connection, void** /*socket_context*/,
                  MHD_ConnectionNotificationCode code) {
  State& state = *static_cast<State*>(cls);
  std::lock_guard<std::mutex> hold(state.mutex);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    State::Watched one;
    one.fd = info != nullptr ? info->connect_fd : -1;
    one.started_ms = NowMs();
    if (one.fd >= 0) state.watched[connection] = one;
  } else {
    state.watched.erase(connection);
  }
}

// The head and body are in: the watchdog leaves the request be.
void RequestIn(State& state, MHD_Connection* connection) {
  std::lock_guard<std::mutex> hold(state.mutex);
  const auto found = state.watched.find(connection);
  if (found != state.watched.end()) found->second.in_request = false;
}

void OnCompleted(void* cls, MHD_Connection* connection, void** req_cls, MHD_RequestTerminationCode /*code*/) {
  State& state = *static_cast<State*>(cls);
  delete static_cast<Request*>(*req_cls);
  *req_cls = nullptr;
  std::lock_guard<std::mutex> hold(state.mutex);
  const auto found = state.watched.find(connection);
  if (found != state.watched.end()) {
    found->second.in_request = false;
    // The mark is taken at the end of the request, so that its own body is not mistaken for the
    // start of the next one.
    found->second.bytes_mark = BytesReceived(found->second.fd);
  }
}

MHD_Result Answer(MHD_Connection* connection, unsigned status, const std::string& body,
                  const char* type = "application/json") {
  // The library must copy the body, since callers pass strings that die before the response is
  // sent.
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", type);
  if (status == 401) MHD_add_response_header(response, "WWW-Authenticate", "Bearer");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Error(MHD_Connection* connection, unsigned status, const std::string& error) {
  return Answer(connection, status, ErrorAnswer(error));
}

// The caller of a request, or nothing when it may not page: a stored token,
// or, on a loopback listener that allows it, anyone without one.
std::optional<std::string> Caller(const GatewayConfig& config, Gateway& gateway, MHD_Connection* connection) {
  const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization");
  if (header == nullptr) {
    // Only a request without the header can be anonymous; one with another scheme is refused even
    // here. `config.http` must hold a value, which Start requires and Reconfigure keeps.
    if (config.anonymous && config.http->Loopback()) return "anonymous@" + PeerAddress(connection);
    return std::nullopt;
  }
  std::string_view value(header);
  // The scheme matches in any letter case: "bearer   abc" loses seven characters, then the spaces
  // left over, and "abc" is looked up.
  if (value.size() < 7 || strncasecmp(header, "Bearer ", 7) != 0) return std::nullopt;
  value.remove_prefix(7);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return gateway.access().TokenCaller(value);
}

MHD_Result Taken(MHD_Connection* connection, const velqo::gateway::Taken& taken) {
  if (taken.status != 202) return Error(connection, taken.status, taken.error);
  return Answer(connection, 202, TakenAnswer(taken.pages));
}

// libmicrohttpd calls this several times for one request: first with the head alone, then with
// each piece of the body, last with a size of zero, when the answer is given. `*req_cls` carries
// the Request from call to call, and OnCompleted frees it. Requests on different connections may
// run at once on the pool's threads.
MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* /*version*/, const char* upload_data, std::size_t* upload_data_size, void** req_cls) {
  State& state = *static_cast<State*>(cls);
  Gateway& gateway = *state.gateway;
  const std::shared_ptr<const GatewayConfig> config = state.Config();
  const std::size_t body_limit = config->limits.body_bytes;
  const std::string path(url);
  const bool post = std::strcmp(method, "POST") == 0;
  if (*req_cls == nullptr) {
    auto* request = new Request;
    *req_cls = request;
    if (post) {
      const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
      // A declared length over the limit is refused before the body is gathered. A chunked body
      // declares none, so the count further down is needed as well.
      if (length != nullptr && std::strtoull(length, nullptr, 10) > body_limit) {
        gateway.metrics().Refusal("body");
        RequestIn(state, connection);
        return Error(connection, 413, "the body is larger than " + std::to_string(body_limit) + " bytes");
      }
    }
    return MHD_YES;
  }
  Request& request = *static_cast<Request*>(*req_cls);
  if (*upload_data_size != 0) {
    // With the default limit of 65536, 60000 bytes held and 6000 arriving make 66000: this piece
    // is dropped and later ones are no longer appended.
    if (request.body.size() + *upload_data_size > body_limit) {
      request.too_large = true;
    } else if (!request.too_large) {
      request.body.append(upload_data, *upload_data_size);
    }
    // What is past the limit is read and dropped, within the request's time,
    // so that the caller hears why.
    *upload_data_size = 0;
    return MHD_YES;
  }
  RequestIn(state, connection);
  if (request.too_large) {
    gateway.metrics().Refusal("body");
    return Error(connection, 413, "the body is larger than " + std::to_string(body_limit) + " bytes");
  }

  // This path and /metrics are answered before the caller is looked up, so probes and scrapers
  // need no token.
  if (path == "/healthz") {
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) return Error(connection, 405, "GET only");
    return state.owner->taking ? Answer(connection, 200, "ok\n", "text/plain")
                               : Answer(connection, 503, "stopping\n", "text/plain");
  }
  if (path == "/metrics") {
    if (std::strcmp(method, "GET") != 0) return Error(connection, 405, "GET only");
    return Answer(connection, 200, gateway.metrics().Text(), "text/plain; version=0.0.4");
  }
  const bool pages = path == "/v1/pages";
  // The prefix is 10 characters long: "/v1/pages/7f" gives the id "7f", while "/v1/pages/" alone
  // ends in 404.
  const bool one_page = path.rfind("/v1/pages/", 0) == 0 && path.size() > 10;
  const bool alerts = path == "/v1/alertmanager";
  if (!pages && !one_page && !alerts) return Error(connection, 404, "no such path");
  if ((pages || alerts) && !post) return Error(connection, 405, "POST only");
  if (one_page && std::strcmp(method, "GET") != 0) return Error(connection, 405, "GET only");

  const std::optional<std::string> caller = Caller(*config, gateway, connection);
  if (!caller) {
    gateway.metrics().Refusal("auth");
    return Error(connection, 401, "a valid token is needed (Authorization: Bearer TOKEN)");
  }
  // Checked after the token, so an unknown caller gets 401 even during a stop.
  if (!state.owner->taking) return Error(connection, 503, "the gateway is stopping");

  if (one_page) {
    const std::optional<PageRecord> record = gateway.Find(path.substr(10));
    if (!record) return Error(connection, 404, "no page of that id");
    return Answer(connection, 200, RecordAnswer(*record));
  }
  if (pages) {
    const ParsedPageRequest parsed = ParsePageRequest(request.body);
    if (!parsed.error.empty()) {
      gateway.metrics().Refusal("bad");
      return Error(connection, 400, parsed.error);
    }
    return Taken(connection, gateway.Take(parsed.request, *caller));
  }
  // The webhook: one page a notification for each id of ?to=.
  const char* to = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "to");
  PageRequest page;
  // "a,,b" gives "a", then an empty id, which is skipped, then "b". With no comma left, the view
  // becomes empty and the loop ends.
  for (std::string_view ids = to != nullptr ? to : ""; !ids.empty();) {
    const std::size_t comma = ids.find(',');
    const std::string_view id = ids.substr(0, comma);
    if (!id.empty()) page.pager_ids.emplace_back(id);
    ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
  }
  if (page.pager_ids.empty()) {
    gateway.metrics().Refusal("bad");
    return Error(connection, 400, "?to= names no pager id");
  }
  const AlertText text = AlertPageText(request.body, config->alert_template, kMostTextCharacters);
  if (!text.error.empty()) {
    gateway.metrics().Refusal("bad");
    return Error(connection, 400, text.error);
  }
  page.text = text.text;
  if (page.text.empty()) page.text = "(alert)";
  return Taken(connection, gateway.Take(page, *caller));
}

}  // namespace

HttpListener::HttpListener(Gateway& gateway) : gateway_(gateway) {}

HttpListener::~HttpListener() { Stop(); }

// The State stays in a local until everything runs, so a failed start leaves `state_` as it was.
// `config.http` must hold an address.
bool HttpListener::Start(const GatewayConfig& config, std::string* why) {
  auto state = std::make_unique<State>();
  state->owner = this;
  state->gateway = &gateway_;
  state->config = std::make_shared<const GatewayConfig>(config);
  const ListenAddress& address = *config.http;
  sockaddr_storage bind_to{};
  if (address.ipv6) {
    auto* six = reinterpret_cast<sockaddr_in6*>(&bind_to);
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(static_cast<uint16_t>(address.port));
    ::inet_pton(AF_INET6, address.host.c_str(), &six->sin6_addr);
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&bind_to);
    four->sin_family = AF_INET;
    four->sin_port = htons(static_cast<uint16_t>(address.port));
    ::inet_pton(AF_INET, address.host.c_str(), &four->sin_addr);
  }
  const int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd >= 0 && address.ipv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  const socklen_t bind_size = address.ipv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), bind_size) != 0 || ::listen(fd, 512) != 0) {
    *why = "cannot listen for HTTP on " + address.Text() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  state->listen_fd = fd;
  state->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The daemon has no listening socket of its own: connections reach it through
  // MHD_add_connection, and the ITC channel wakes its polling threads for them.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET;
  if (address.ipv6) flags |= MHD_USE_IPv6;
  if (config.Https()) {
    if (!ReadFile(config.certificate, &state->certificate) || !ReadFile(config.key, &state->key)) {
      *why = "cannot read the certificate " + config.certificate + " or the key " + config.key;
      return false;
    }
    flags |= MHD_USE_TLS;
  }
  std::vector<MHD_OptionItem> options{
      // Ours is the limit that counts (it follows SIGHUP); this one only stands behind it.
      {MHD_OPTION_CONNECTION_LIMIT, 100000, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(config.limits.idle_seconds), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&OnConnection), state.get()},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&OnCompleted), state.get()},
      {MHD_OPTION_THREAD_POOL_SIZE, 4, nullptr},
  };
  if (config.Https()) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, state->certificate.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, state->key.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  state->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, state.get(), MHD_OPTION_ARRAY,
                                   options.data(), MHD_OPTION_END);
  if (state->daemon == nullptr) {
    *why = "cannot serve HTTP on " + address.Text();
    ::close(state->listen_fd);
    ::close(state->wake_fd);
    return false;
  }
  // The threads start only once the daemon exists, since Accept hands it sockets at once. Both
  // keep the raw pointer, which stays good when the unique_ptr moves into `state_`.
  state->watchdog = std::thread([s = state.get()] { s->Watch(); });
  state->acceptor = std::thread([s = state.get()] { s->Accept(); });
  state_ = std::move(state);
  return true;
}

void HttpListener::Reconfigure(const GatewayConfig& config) {
  if (!state_) return;
  GatewayConfig next = config;
  // Caller dereferences `http` to ask whether it is loopback, so it must describe the socket in
  // use, not a new address or none.
  next.http = state_->Config()->http;  // where it listens stays as started
  std::atomic_store(&state_->config, std::shared_ptr<const GatewayConfig>(std::make_shared<const GatewayConfig>(next)));
}

void HttpListener::Quiesce() {
  // Requests on connections already open now get 503 for pages and alerts; the flag below only
  // stops accepting.
  taking = false;
  if (!state_) return;
  state_->quiesce = true;
  const uint64_t one = 1;
  (void)!::write(state_->wake_fd, &one, sizeof one);
}

void HttpListener::Stop() {
  if (!state_) return;
  state_->stop_accepting = true;
  const uint64_t one = 1;
  (void)!::write(state_->wake_fd, &one, sizeof one);
  // The acceptor must end before the descriptors close and the daemon stops, as it uses all of
  // them.
  if (state_->acceptor.joinable()) state_->acceptor.join();
  ::close(state_->listen_fd);
  ::close(state_->wake_fd);
  // Stopping closes the remaining connections and runs their callbacks, which still need the State
  // and lock its mutex, so the mutex must not be held here.
  if (state_->daemon != nullptr) MHD_stop_daemon(state_->daemon);
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    // Set under the mutex, which Watch holds from its test of the flag until it waits, so the
    // wake-up cannot be missed.
    state_->stopping = true;
  }
  state_->wake.notify_all();
  if (state_->watchdog.joinable()) state_->watchdog.join();
  state_.reset();
}

}  // namespace velqo::gateway
