// One SNPP client's session with the gateway, as RFC 1861 has the server
// side of it: bytes in, replies out, nothing of sockets. A transaction
// gathers pager ids (PAGE), one message (MESS, or DATA's lines up to a line
// "."), and what goes with it (SUBJ, CALL, HOLD, COVE, LEVE, ALER); SEND
// hands it to the gateway, which answers 250 only once every page is kept.
// Pure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "line_protocol/line_reader.h"
#include "page_request.h"

namespace velqo::gateway {

inline constexpr std::size_t kSnppLineLimit = 64 * 1024;
// More pager ids than this in one transaction are refused.
inline constexpr std::size_t kSnppMostIds = 1000;

struct SnppReply {
  int code = 0;
  std::string text;    // the words after the code
  bool close = false;  // the connection ends after it
};

// What the session asks of the gateway.
class SnppGate {
 public:
  virtual ~SnppGate() = default;
  // A rule routes this id.
  virtual bool Serves(std::string_view pager_id) = 0;
  // LOGI: a password or none. True when the caller may page as `name`.
  virtual bool Login(std::string_view name, const std::optional<std::string>& password) = 0;
  // Pages may be given before any LOGI.
  virtual bool Anonymous() = 0;
  // SEND: keeps every page of the request, or none; the reply to it.
  virtual SnppReply Send(const PageRequest& request, const std::string& caller) = 0;
};

class SnppSession {
 public:
  explicit SnppSession(SnppGate& gate, std::string peer) : gate_(gate), peer_(std::move(peer)) {}

  static std::string Greeting();
  // Takes what the client sent; the replies to write, each line ended by CR LF.
  std::string Feed(std::string_view bytes);
  // QUIT, a 421, or too many errors: nothing more is read.
  bool Closed() const { return closed_; }
  // A command or DATA line has begun and not ended.
  bool Partial() const { return !lines_.pending().empty() || skipping_; }

 private:
  SnppReply Command(const std::string& line);
  SnppReply DataLine(const std::string& line);
  SnppReply Send();
  void Reset();

  SnppGate& gate_;
  std::string peer_;
  // The client's lines, as the line protocols' reader reads a server's
  // replies: with their line end, at most 64 KiB of text.
  LineReader lines_{kSnppLineLimit + 2};
  bool skipping_ = false;  // the rest of a line that was too long
  bool closed_ = false;
  bool in_data_ = false;
  bool data_too_long_ = false;
  int errors_ = 0;
  std::optional<std::string> login_;  // the name that logged in
  PageRequest request_;
  bool have_message_ = false;
};

}  // namespace velqo::gateway
