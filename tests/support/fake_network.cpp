/*
 * Acts out a line client's calls from a script and writes what it saw back into the same script.
 * Reads and TLS results are used up from the front, so a second client on the same script goes on
 * where the first stopped.
 */
#include "support/fake_network.h"

#include <stdexcept>

namespace velqo::testing {

void FakeLineClient::Connect() {
  ++script_->connects;
  if (script_->unresolved) throw platform::LineClientUnresolved("no such name in the script");
  if (script_->connect_fails) throw platform::LineClientError("refused by the script");
  connected_ = script_->connected_after_connect;
}

bool FakeLineClient::SendLine(std::string_view text) {
  script_->sent.emplace_back(text);
  // The text is recorded before this check, so a failing line still shows in the list. TLS marks
  // take a place as well: after one line and a StartTls, the next line is number 3.
  return script_->send_fails_at != static_cast<int>(script_->sent.size());
}

bool FakeLineClient::SendRaw(std::string_view bytes) { return SendLine(bytes); }

bool FakeLineClient::WaitForData(int ms) {
  script_->waits.push_back(ms);
  if (script_->waits_throw) throw std::runtime_error("thrown by the script");
  return !script_->waits_fail && !script_->reads.empty();
}

bool FakeLineClient::ReadReceived(std::string* data, int limit_ms) {
  script_->read_limits.push_back(limit_ms);
  if (script_->reads.empty()) {
    if (script_->waits_throw) throw std::runtime_error("thrown by the script");
    return false;
  }
  const FakeLineScript::Read read = script_->reads.front();
  script_->reads.pop_front();
  if (read.ok) *data += read.data;
  return read.ok;
}

platform::TlsResult FakeLineClient::StartTls(const platform::TlsRequest& request) {
  script_->sent.emplace_back(kTlsMark);
  script_->tls_requests.push_back(request);
  platform::TlsResult result{platform::TlsOutcome::kTrusted, "TLSv1.3 TLS_AES_128_GCM_SHA256", ""};
  if (!script_->tls.empty()) {
    result = script_->tls.front();
    script_->tls.pop_front();
  }
  // Clears the flag directly, so this drop does not count in disconnects.
  if (result.outcome == platform::TlsOutcome::kFailed) connected_ = false;
  return result;
}

void FakeLineClient::Disconnect() {
  ++script_->disconnects;
  connected_ = false;
}

}  // namespace velqo::testing
