/*
 * Runs a whole SNPP server on one thread: poll waits on a wake eventfd, the listening socket and
 * the clients, and what a client sends goes through its SnppSession, whose replies are queued and
 * written as the socket takes them. Gate turns what a session asks into calls on the Gateway, and
 * the Gateway's status numbers into SNPP replies. Once started, the thread alone works on the
 * client list and the listening socket; other threads reach it through atomics, and Quiesce and
 * Stop also write to the eventfd so that poll returns at once. Before Start has succeeded,
 * Reconfigure, Quiesce and Stop do nothing.
 */
#include "snpp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "snpp_session.h"

namespace velqo::gateway {
namespace {

// The steady clock, so that setting the system's time neither closes clients early nor keeps idle
// ones.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a session asks, answered by the gateway for one listener.
class Gate final : public SnppGate {
 public:
  Gate(Gateway& gateway, bool loopback, std::atomic<bool>& anonymous)
      : gateway_(gateway), loopback_(loopback), anonymous_(anonymous) {}

  bool Serves(std::string_view pager_id) override { return gateway_.Serves(std::string(pager_id)); }
  // A login without a password passes just where anonymous paging does, and the name is not looked
  // up then.
  bool Login(std::string_view name, const std::optional<std::string>& password) override {
    if (!password) return Anonymous();
    return gateway_.access().LoginMatches(name, *password);
  }
  // Read anew at each call, so a change made by Reconfigure reaches sessions that are already
  // open. Off loopback the setting has no effect.
  bool Anonymous() override { return loopback_ && anonymous_; }
  SnppReply Send(const PageRequest& request, const std::string& caller) override {
    const Taken taken = gateway_.Take(request, caller);
    // Two pages kept as ab and cd give "250 Message Queued, ids ab cd". Only 429 ends the
    // connection; after the other refusals the client may go on.
    switch (taken.status) {
      case 202: {
        std::string ids;
        for (const PageRecord& page : taken.pages) ids += " " + page.id;
        return {250, "Message Queued, ids" + ids};
      }
      case 429:
        return {421, "Too Many Pages, Try Later", true};
      case 422:
        return {550, "Error, " + taken.error};
      default:
        return {554, "Error, Not Kept: " + taken.error};
    }
  }

 private:
  Gateway& gateway_;
  bool loopback_;
  std::atomic<bool>& anonymous_;
};

struct Client {
  int fd = -1;
  std::unique_ptr<SnppSession> session;
  std::string out;  // replies not written yet
  // Idle time counts from here; Read moves it on.
  int64_t last_line_ms = 0;
  std::size_t lines_seen = 0;
};

}  // namespace

// The thread's state. The atomics are what other threads set while it runs; the rest is filled in
// by Start before the thread exists.
struct SnppListener::Loop {
  Gateway* gateway = nullptr;
  int listen_fd = -1;
  int wake_fd = -1;
  std::atomic<bool> quiesce{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> anonymous{false};
  std::atomic<int> most{256};
  std::atomic<int> idle_seconds{60};
  bool loopback = true;
  // One gate for all sessions. It refers to this Loop's own anonymous flag, so a Loop must stay
  // where it was made. Declared before clients, it outlives the sessions that refer to it.
  std::unique_ptr<Gate> gate;
  std::list<Client> clients;

  void Close(std::list<Client>::iterator client) {
    ::close(client->fd);
    clients.erase(client);
  }

  // The listening socket does not block, so this takes connections until accept4 has none left and
  // fails.
  void Accept() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      // Counts the clients open now: a limit lowered below that number closes none of them, it
      // only turns new ones away.
      if (static_cast<int>(clients.size()) >= most) {
        // Past the limit: closed at once, before a word.
        ::close(fd);
        continue;
      }
      char text[INET6_ADDRSTRLEN] = "?";
      if (peer.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
      } else {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
      }
      Client client;
      client.fd = fd;
      client.session = std::make_unique<SnppSession>(*gate, std::string("anonymous@") + text);
      client.out = SnppSession::Greeting();
      client.last_line_ms = NowMs();
      clients.push_back(std::move(client));
      Flush(std::prev(clients.end()));
    }
  }

  // Writes what it can; false when the client is gone.
  bool Flush(std::list<Client>::iterator client) {
    // True does not mean all was written: what a full socket would not take stays in out, and Run
    // then asks poll for POLLOUT.
    while (!client->out.empty()) {
      // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE, which by
      // default ends the process.
      const ssize_t n = ::send(client->fd, client->out.data(), client->out.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      client->out.erase(0, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads and answers; false when the client is to be closed.
  bool Read(std::list<Client>::iterator client) {
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      // Zero bytes means that the client has closed its side.
      if (n <= 0) return false;
      const std::string replies = client->session->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      // "PAG" sent a byte at a time gives no reply and leaves a partial line, so the idle clock
      // stands still. A finished DATA line gives no reply either, but leaves nothing partial and
      // so counts.
      if (!replies.empty() || !client->session->Partial()) client->last_line_ms = NowMs();
      client->out += replies;
      // Written before the check for Closed, so that a goodbye such as QUIT's 221 goes out ahead
      // of the close.
      if (!Flush(client)) return false;
      if (client->session->Closed()) return false;
      // A client that will not read its replies is not read either.
      if (client->out.size() > 64 * 1024) return true;
    }
  }

  void Run() {
    std::vector<pollfd> polled;
    while (!stop) {
      polled.clear();
      // The order matters below: the eventfd is entry 0, the listening socket entry 1 if it is
      // polled, then the clients in list order.
      polled.push_back({wake_fd, POLLIN, 0});
      if (!quiesce && listen_fd >= 0) polled.push_back({listen_fd, POLLIN, 0});
      const std::size_t first_client = polled.size();
      for (const Client& client : clients) {
        // With 70000 bytes waiting, over the 65536 allowed, only POLLOUT is asked for; reading
        // starts again once the client has taken enough replies.
        short events = client.out.size() > 64 * 1024 ? 0 : POLLIN;
        if (!client.out.empty()) events |= POLLOUT;
        polled.push_back({client.fd, events, 0});
      }
      ::poll(polled.data(), polled.size(), 500);
      if (stop) break;
      if (polled[0].revents != 0) {
        uint64_t count;
        (void)!::read(wake_fd, &count, sizeof count);
      }
      // Closed here and not in Quiesce, so that the descriptor is never closed by one thread while
      // the other polls it.
      if (quiesce && listen_fd >= 0) {
        ::close(listen_fd);
        listen_fd = -1;
      }
      auto client = clients.begin();
      for (std::size_t i = first_client; i < polled.size() && client != clients.end(); ++i) {
        // Stepped on before Close can erase the current client; the list's other iterators stay
        // valid.
        const auto current = client++;
        bool keep = true;
        if (polled[i].revents & (POLLERR | POLLNVAL)) keep = false;
        if (keep && (polled[i].revents & POLLOUT)) keep = Flush(current);
        if (keep && (polled[i].revents & (POLLIN | POLLHUP))) keep = Read(current);
        // Checked for clients without events too, since poll returns after 500 ms at the latest.
        // With 60 seconds set, a client goes once more than 60000 ms have passed.
        if (keep && NowMs() - current->last_line_ms > idle_seconds * 1000LL) keep = false;
        if (!keep) Close(current);
      }
      // Accepting comes last because it lengthens the client list, which must match the polled
      // entries in the loop above. A first_client of 2 says that entry 1 was the listening socket.
      if (listen_fd >= 0 && first_client > 1 && (polled[1].revents & POLLIN)) Accept();
    }
    while (!clients.empty()) Close(clients.begin());
    if (listen_fd >= 0) ::close(listen_fd);
  }
};

SnppListener::SnppListener(Gateway& gateway) : gateway_(gateway) {}

SnppListener::~SnppListener() { Stop(); }

// The config must have an snpp address, which is used unchecked. On failure why is set, and no
// loop or thread is left behind.
bool SnppListener::Start(const GatewayConfig& config, std::string* why) {
  const ListenAddress& address = *config.snpp;
  auto loop = std::make_unique<Loop>();
  loop->gateway = &gateway_;
  loop->loopback = address.Loopback();
  loop->anonymous = config.anonymous;
  loop->most = config.limits.connections;
  loop->idle_seconds = config.limits.idle_seconds;
  loop->gate = std::make_unique<Gate>(gateway_, loop->loopback, loop->anonymous);

  const int family = address.ipv6 ? AF_INET6 : AF_INET;
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = "cannot make a socket for SNPP";
    return false;
  }
  // Lets a restarted gateway bind while old connections on the port are still in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage bind_to{};
  socklen_t size;
  // IPV6_V6ONLY keeps an IPv6 address such as [::] from taking IPv4 connections as well.
  if (address.ipv6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto* six = reinterpret_cast<sockaddr_in6*>(&bind_to);
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(static_cast<uint16_t>(address.port));
    ::inet_pton(AF_INET6, address.host.c_str(), &six->sin6_addr);
    size = sizeof *six;
  } else {
    auto* four = reinterpret_cast<sockaddr_in*>(&bind_to);
    four->sin_family = AF_INET;
    four->sin_port = htons(static_cast<uint16_t>(address.port));
    ::inet_pton(AF_INET, address.host.c_str(), &four->sin_addr);
    size = sizeof *four;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), size) != 0 || ::listen(fd, 512) != 0) {
    *why = "cannot listen for SNPP on " + address.Text() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  loop->listen_fd = fd;
  loop->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  loop_ = std::move(loop);
  // The thread holds a bare pointer; the Loop stays alive because Stop joins before it frees it.
  thread_ = std::thread([l = loop_.get()] { l->Run(); });
  return true;
}

void SnppListener::Reconfigure(const GatewayConfig& config) {
  if (!loop_) return;
  loop_->anonymous = config.anonymous;
  loop_->most = config.limits.connections;
  loop_->idle_seconds = config.limits.idle_seconds;
}

void SnppListener::Quiesce() {
  if (!loop_) return;
  // Set before the write: a thread woken first could see the old value and sleep on until the
  // timeout.
  loop_->quiesce = true;
  const uint64_t one = 1;
  (void)!::write(loop_->wake_fd, &one, sizeof one);
}

// May be called again, as the destructor does, since the loop is gone after the first time.
void SnppListener::Stop() {
  if (!loop_) return;
  loop_->stop = true;
  const uint64_t one = 1;
  (void)!::write(loop_->wake_fd, &one, sizeof one);
  // Joined before the eventfd is closed and the Loop freed, because the thread uses both to its
  // end.
  if (thread_.joinable()) thread_.join();
  ::close(loop_->wake_fd);
  loop_.reset();
}

}  // namespace velqo::gateway
