/*
 * Plays the dial-up service and the ping from values the test sets, recording calls so that the
 * test can check them afterwards.
 */
#include "support/fake_dialup.h"

namespace velqo::testing {

bool FakeRemoteAccess::ListEntries(std::vector<std::string>* names) {
  ++lists;
  names->clear();
  if (list_fails) return false;
  *names = entries;
  return true;
}

bool FakeRemoteAccess::CountConnections(int* count) {
  ++counts;
  *count = 0;
  if (count_fails) return false;
  *count = connections;
  return true;
}

uint32_t FakeRemoteAccess::Dial(const platform::DialParams& params, platform::DialHandle* handle) {
  dials.push_back(params);
  *handle = dial_handle;
  // The hook runs before the result is read and the connection counted, so it sees the old count
  // and may still change dial_result.
  if (on_dial) on_dial(params);
  if (dial_result == 0) ++connections;
  return dial_result;
}

void FakeRemoteAccess::HangUp(platform::DialHandle handle) { hang_ups.push_back(handle); }

platform::PingResult FakePinger::Ping(const std::string& host, int timeout_ms) {
  hosts.push_back(host);
  timeouts.push_back(timeout_ms);
  return result;
}

}  // namespace velqo::testing
