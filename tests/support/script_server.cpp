/*
 * Plays a prepared conversation to TCP clients on the loopback interface, from one background
 * thread. Run accepts a connection and hands it to Serve, which cuts the incoming bytes into
 * lines, has Match choose a rule for each and Answer write the reply. The test's thread and the
 * server's share the greeting, the rules and the sessions under mutex_, and changed_ wakes a test
 * that waits for connections to close. The waits for input and the pauses are cut into short
 * slices, so that the thread soon notices stopping_.
 */
#include "support/script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace velqo::testing {
namespace {

// How often the thread looks whether it is to stop.
constexpr int kSliceMs = 10;

// Repeats send until all is written, since one call may take only part of the bytes. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; otherwise SIGPIPE would end the whole
// test program.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool Readable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, ms) > 0;
}

}  // namespace

ScriptServer::ScriptServer(Family family, int port) : family_(family), greeting_(Reply::Text("220 ready\r\n")) {
  const int domain = family == Family::kIPv4 ? AF_INET : AF_INET6;
  const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Every early return leaves listen_fd_ at -1 and the thread unstarted, which is how listening()
  // tells the test.
  if (fd < 0) return;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == Family::kIPv4) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    size = sizeof *v6;
  }
  // With port 0 the system picks the port during bind, so getsockname has to follow it to learn
  // the number.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return;
  }
  port_ = ntohs(family == Family::kIPv4 ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  listen_fd_ = fd;
  // Comes last, because Run polls listen_fd_ from its first step.
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() {
  stopping_ = true;
  // The join precedes the close: until the thread has ended it may still poll or accept on
  // listen_fd_.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void ScriptServer::Greet(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  greeting_ = std::move(reply);
}

ScriptServer::Rule& ScriptServer::On(std::string prefix, Reply reply, int uses) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(Rule{std::move(prefix), std::move(reply), uses, {}});
  return rules_.back();
}

int ScriptServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

std::string ScriptServer::Received(int connection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connection < 0 || connection >= static_cast<int>(sessions_.size())) return {};
  return sessions_[static_cast<std::size_t>(connection)].received;
}

bool ScriptServer::WaitForClosed(int count, int ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Looks only at the first `count` sessions in accept order. The condition is tested before any
  // waiting, so connections that closed earlier count at once.
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    if (static_cast<int>(sessions_.size()) < count) return false;
    for (int i = 0; i < count; ++i) {
      if (!sessions_[static_cast<std::size_t>(i)].closed) return false;
    }
    return true;
  });
}

// Serves one connection to its end before accepting the next; later clients wait in the listen
// queue. The session is added before serving, so Connections() includes one that is still open.
void ScriptServer::Run() {
  while (!stopping_) {
    if (!Readable(listen_fd_, kSliceMs)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An index stays right as sessions_ grows, where a reference could dangle after the vector
      // reallocates.
      index = static_cast<int>(sessions_.size());
      sessions_.emplace_back();
    }
    changed_.notify_all();
    Serve(fd, index);
    close(fd);
    MarkClosed(index);
  }
}

void ScriptServer::Serve(int fd, int index) {
  std::string carry;
  Reply greeting;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    greeting = greeting_;
  }
  if (!Answer(fd, greeting, &carry)) return;
  std::string pending;
  std::string quiet_until;
  bool quiet = false;
  while (!stopping_) {
    if (!Readable(fd, kSliceMs)) continue;
    char chunk[4096];
    const ssize_t received = recv(fd, chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return;  // the client closed, or the connection failed
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before any answer goes out, so a client that has read its reply finds the line in
      // Received() already.
      sessions_[static_cast<std::size_t>(index)].received.append(chunk, static_cast<std::size_t>(received));
    }
    pending.append(chunk, static_cast<std::size_t>(received));
    // Takes out every complete line and leaves the rest for the next read: "HELO a\r\nMA" yields
    // "HELO a" and keeps "MA" in pending.
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (quiet) {
        // The line that ends the quiet stretch falls through and is matched like any other. After
        // QuietUntil("."), the body gets no answers but the "." does, if a rule fits it.
        if (line != quiet_until) continue;
        quiet = false;
      }
      std::string next_quiet;
      const Reply* reply = Match(line, &next_quiet);
      if (reply == nullptr) continue;
      const Reply answer = *reply;  // copied: the rules may change once the lock is gone
      if (!Answer(fd, answer, &carry)) return;
      if (!next_quiet.empty()) {
        quiet = true;
        quiet_until = next_quiet;
      }
    }
  }
}

const Reply* ScriptServer::Match(const std::string& line, std::string* quiet_until) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule* best = nullptr;
  for (Rule& rule : rules_) {
    if (rule.uses_left == 0 || line.compare(0, rule.prefix.size(), rule.prefix) != 0) continue;
    // The strict comparison keeps the earlier rule when prefixes are equally long. With "PAGE"
    // added for one use and "" for all, the first PAGE line takes the first rule and the second
    // falls back to "".
    if (best == nullptr || rule.prefix.size() > best->prefix.size()) best = &rule;
  }
  if (best == nullptr) return nullptr;
  // A count of -1 is left alone, so such a rule never runs out; 1 drops to 0 and the rule is
  // skipped from then on.
  if (best->uses_left > 0) --best->uses_left;
  *quiet_until = best->quiet_until;
  return &best->reply;
}

// Bytes held back by an earlier reply go out in the same write as the first piece. After
// Split("a", "b"), a following Text("c") sends "bc".
bool ScriptServer::Answer(int fd, const Reply& reply, std::string* carry) {
  for (const Reply::Piece& piece : reply.pieces) {
    if (!Pause(piece.delay_ms)) return false;
    if (!WriteAll(fd, *carry + piece.bytes)) return false;
    carry->clear();
  }
  // A reply without pieces wrote nothing, so the bytes held back stay for a later answer.
  if (!reply.pieces.empty()) *carry = reply.carry;
  if (reply.reset) {
    // No lingering: the close that follows sends RST.
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  return !reply.close;
}

// Sleeps in slices of at most kSliceMs, looking at stopping_ before each. A delay of 0 skips the
// loop and only reports whether the server is stopping.
bool ScriptServer::Pause(int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kSliceMs)));
  }
  return !stopping_;
}

// Called after the socket is closed, whichever side ended the conversation. The lock is released
// before notifying, so a woken waiter can take it at once.
void ScriptServer::MarkClosed(int index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[static_cast<std::size_t>(index)].closed = true;
  }
  changed_.notify_all();
}

// Binds to port 0 to be given a free port, then closes the socket without ever listening on it.
// Returns 0 when no port could be had.
int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace velqo::testing
