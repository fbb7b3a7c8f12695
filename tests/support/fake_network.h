// A line client that answers from a script, for the cases a real server
// cannot show quickly: a greeting that never comes within a long bound, a
// send that fails, a read that returns nothing. It records every call.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/line_client.h"

namespace velqo::testing {

// Stands in `sent` where a StartTls came.
inline constexpr const char kTlsMark[] = "[TLS]";

struct FakeLineScript {
  // The script.
  bool connect_fails = false;
  bool unresolved = false;  // the connect finds no address for the name
  bool connected_after_connect = true;
  int send_fails_at = 0;  // 1: the first SendLine fails; 0: none
  // One entry per read in order; a read past the end finds nothing (false).
  // A read marked `waiting` is there before the next line is written: bytes
  // the server sent unasked.
  struct Read {
    bool ok;
    std::string data;
    bool waiting = false;
  };
  std::deque<Read> reads;
  // Waits answer true while reads are left, unless this is set.
  bool waits_fail = false;
  bool waits_throw = false;  // a wait, or a read past the end, throws, as something deep in a call might
  // What each StartTls comes to, in order; past the end, a trusted session.
  // One that is no session disconnects the client, as the real ones do.
  std::deque<platform::TlsResult> tls;

  // What the client saw.
  std::string host;
  int port = 0;
  int connects = 0, disconnects = 0, clients = 0, released = 0;
  std::vector<std::string> sent;       // the lines, without CR LF; kTlsMark where TLS started
  std::vector<platform::TlsRequest> tls_requests;
  std::vector<int> waits;              // the ms of each WaitForData
  std::vector<int> read_limits;        // the limit of each ReadReceived
  std::string local_address = "192.0.2.7";  // this end of the connection
  int Alive() const { return clients - released; }
};

class FakeLineClient : public platform::LineClient {
 public:
  explicit FakeLineClient(FakeLineScript* script) : script_(script) { ++script_->clients; }
  ~FakeLineClient() override { ++script_->released; }
  void SetHost(const std::string& host) override { script_->host = host; }
  void SetPort(int port) override { script_->port = port; }
  void Connect() override;
  bool Connected() override { return connected_; }
  bool SendLine(std::string_view text) override;
  bool SendRaw(std::string_view bytes) override;
  bool WaitForData(int ms) override;
  bool DataWaiting() override { return !script_->reads.empty() && script_->reads.front().waiting; }
  bool ReadReceived(std::string* data, int limit_ms) override;
  std::string LocalAddress() override { return connected_ ? script_->local_address : ""; }
  platform::TlsResult StartTls(const platform::TlsRequest& request) override;
  void Disconnect() override;

 private:
  FakeLineScript* script_;
  bool connected_ = false;
};

class FakeNetwork : public platform::Network {
 public:
  std::unique_ptr<platform::LineClient> CreateLineClient() override {
    return std::make_unique<FakeLineClient>(&script);
  }
  std::string LocalHostName() override { return local_name; }

  FakeLineScript script;
  std::string local_name = "pager-desk";
};

}  // namespace velqo::testing
