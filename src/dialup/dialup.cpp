#include "dialup/dialup.h"

#include <vector>

#include "host_interface/host_services.h"
#include "host_interface/msg_ids.h"
#include "host_interface/outbox_place.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "status/error_detail.h"
#include "status/status.h"

namespace velqo {
namespace {

// Restores the saved screen when it goes, however the dial ended.
class ScreenRestorer {
 public:
  ScreenRestorer() { SaveWholeScreen(); }
  ~ScreenRestorer() { RestoreSavedScreen(); }
  ScreenRestorer(const ScreenRestorer&) = delete;
  ScreenRestorer& operator=(const ScreenRestorer&) = delete;
};

}  // namespace

bool EntryExists(const std::string& name) {
  std::vector<std::string> entries;
  if (!platform::Current().remote_access->ListEntries(&entries)) return false;
  bool found = false;
  for (const std::string& entry : entries) found = platform::SameEntryName(entry, name) || found;
  return found;
}

bool IsConnected() {
  int count = 0;
  // Connections that cannot be listed count as none.
  return platform::Current().remote_access->CountConnections(&count) && count > 0;
}

bool DialUp(const std::string& name) {
  if (!EntryExists(name)) {
    ReportError(MErrNoEntry, DialUpDetail());
    return false;
  }
  platform::RemoteAccess& service = *platform::Current().remote_access;
  // A user name or password cut to what the dial service takes would fail to
  // log in without saying why, so nothing is dialled.
  if (RasLogin.size() > service.LongestText() || RasPass.size() > service.LongestText()) {
    ReportError(MErrRasTooLong);
    return false;
  }
  // Dialling with an empty password in place of the lost one would fail the
  // same unexplained way.
  if (RasPassUnreadable) {
    ReportError(ProtectionReport(MErrRasPassUnreadable));
    return false;
  }
  platform::DialParams params{name, RasLogin, RasPass};
  platform::DialHandle handle = 0;
  if (service.Dial(params, &handle) != 0) {
    service.HangUp(handle);
    return false;
  }
  return true;
}

bool PingHost(const std::string& host) {
  // A send that only keeps its pages reaches no host.
  if (KeepingOnly()) return true;
  switch (platform::Current().pinger->Ping(host, 2000)) {
    case platform::PingResult::kReply:
      return true;
    case platform::PingResult::kNoReply:
      return false;
    case platform::PingResult::kSetupFailed:
      // The caller reports the missing answer; this says why there was none.
      ReportError(MErrPingSetup);
      return false;
  }
  return false;
}

bool EnsureDialUp(bool wanted) {
  // A send that only keeps its pages dials when they are sent.
  if (!wanted || KeepingOnly()) return true;
  if (IsConnected()) return true;
  if (RasEntry.empty()) {
    ReportError(MErrNoRasEntry, DialUpDetail());
    return false;
  }
  bool up = false;
  {
    ScreenRestorer screen;
    ShowStatus({GetMsg(MErrorTitle), GetMsg(MDialingLine)});
    up = DialUp(RasEntry);
  }
  if (!up) {
    ReportError(MErrDialUp, DialUpDetail());
    return false;
  }
  return true;
}

bool DialUpBeforeResend(const PageValues& page, const PageAt& at, SendResults& results) {
  return DialUpBeforeResend({{at, page}}, results);
}

bool DialUpBeforeResend(const std::vector<std::pair<PageAt, PageValues>>& pages, SendResults& results) {
  if (pages.empty()) return true;
  LoadSettings();
  if (EnsureDialUp(pages.front().second.GetFlag(kDialUpValue).value_or(false))) return true;
  for (const auto& [at, page] : pages) {
    results.Add(at.pager_id, at.part, {Outcome::kNotSent, Cause::kDialUpFailed, "", ""}, page);
  }
  return false;
}

}  // namespace velqo
