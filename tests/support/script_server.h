// A scripted TCP server on the loopback interface for conversation tests.
//
// It listens on 127.0.0.1 (or ::1) on a free port and serves the connections
// that come, one after another, in a thread of its own: it greets, then
// answers every received line by its rule, and records the exact bytes of
// every connection. A line is answered by the rule with the longest matching
// prefix; among rules of one prefix, by the first added that has uses left.
// Every wait in it is bounded, and the destructor stops the thread within a
// short time whatever the client does.
//
//   ScriptServer server;
//   server.Greet(Reply::Text("220 ready\r\n"));
//   server.Otherwise(Reply::Text("250 OK\r\n"));                  // every other line
//   server.On("PAGE", Reply::Text("550 no such pager\r\n"), 1);   // the first PAGE only
//   server.On("DATA", Reply::Text("354 go on\r\n")).QuietUntil(".");  // one answer for the body
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velqo::testing {

// What the server sends for one line (or as its greeting).
struct Reply {
  struct Piece {
    int delay_ms;  // real time waited before this piece is written
    std::string bytes;
  };
  std::vector<Piece> pieces;  // written one write each, in order; none: no answer
  // Held back and written in front of the next answer, in the same write: the
  // client reads it only at its next step, together with that step's reply.
  std::string carry;
  bool close = false;  // close the connection after the pieces
  bool reset = false;  // with close: reset it (RST) in place of an orderly close

  static Reply Text(std::string bytes) { return Reply{{{0, std::move(bytes)}}, {}, false}; }
  static Reply Late(int delay_ms, std::string bytes) { return Reply{{{delay_ms, std::move(bytes)}}, {}, false}; }
  // `first` now, `second` in front of the answer to the next line.
  static Reply Split(std::string first, std::string second) {
    return Reply{{{0, std::move(first)}}, std::move(second), false};
  }
  // The bytes, then the connection closed.
  static Reply Final(std::string bytes) { return Reply{{{0, std::move(bytes)}}, {}, true}; }
  static Reply Never() { return Reply{}; }
  static Reply Close() { return Reply{{}, {}, true}; }
  static Reply Reset() { return Reply{{}, {}, true, true}; }
};

class ScriptServer {
 public:
  enum class Family { kIPv4, kIPv6 };

  // A rule: lines that begin with `prefix` ("" matches every line).
  struct Rule {
    std::string prefix;
    Reply reply;
    int uses_left = -1;   // -1: every time
    std::string quiet_until;  // after answering: lines up to this one get no answer
    Rule& QuietUntil(std::string line) {
      quiet_until = std::move(line);
      return *this;
    }
  };

  // Listens on `port` of the loopback address, or on a free one for 0 (a
  // server that comes back where one was down).
  explicit ScriptServer(Family family = Family::kIPv4, int port = 0);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // False when the address family is not available here (no ::1); the test skips.
  bool listening() const { return listen_fd_ >= 0; }
  int port() const { return port_; }
  std::string host() const { return family_ == Family::kIPv4 ? "127.0.0.1" : "::1"; }

  // The script; set it before the client connects. The default greeting is
  // "220 ready" with CR LF; a line that no rule matches gets no answer.
  void Greet(Reply reply);
  Rule& On(std::string prefix, Reply reply, int uses = -1);
  void Otherwise(Reply reply) { On("", std::move(reply)); }

  // What the server saw. Connections are numbered from 0 in accept order.
  int Connections() const;
  std::string Received(int connection = 0) const;
  // Waits, at most `ms`, until `count` connections have been accepted and
  // closed by their client; false when the time passed first.
  bool WaitForClosed(int count = 1, int ms = 5000) const;

 private:
  struct Session {
    std::string received;
    bool closed = false;
  };

  void Run();
  void Serve(int fd, int index);
  // Writes the pieces of a reply (and any carried bytes in front); false when
  // the connection is to end.
  bool Answer(int fd, const Reply& reply, std::string* carry);
  const Reply* Match(const std::string& line, std::string* quiet_until);
  bool Pause(int ms) const;  // false when stopping
  void MarkClosed(int index);

  Family family_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Reply greeting_;
  std::deque<Rule> rules_;  // a deque: references handed out by On() stay valid
  std::vector<Session> sessions_;
  std::thread thread_;
};

// A loopback port that nothing listens on at the moment of the call.
int UnusedPort();

}  // namespace velqo::testing
