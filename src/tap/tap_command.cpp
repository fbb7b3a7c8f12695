#include "tap/tap_command.h"

#include "command_line/route_command.h"
#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "tap/tap_form.h"

namespace velqo {
namespace {

using Kind = OptionKind;
using F = TapFields;

// What the form's password field opens with: the stored TAP password.
bool Prepare(TapFields* fields) { return ReadStoredPassword(kTapPassValue, MErrTapPassUnreadable, &fields->password); }

}  // namespace

const std::vector<OptionRow<TapFields>>& TapOptions() {
  static const std::vector<OptionRow<TapFields>> rows = JoinRows<TapFields>({
      ModemRows<TapFields>("last_tap_phone", "last_tap_com_port", MOptTapTimeout),
      {
          {"--speed", 0, &F::speed, Kind::kNumberText, "N", MOptSpeed},
          {"--framing", 0, &F::framing, Kind::kText, "7E1|8N1", MOptFraming},
      },
      CutRows<TapFields>(),
  });
  return rows;
}

RunOutput TapCommand(const std::string& words) {
  // A fresh form dials by pulses, as TapFields starts; its empty fields get
  // their defaults from the form's checks.
  static const CommandRoute<TapFields> route{
      kTapVerb, TapOptions(), TapFields{}, &F::message, {MUsageLastUsed, MUsageFreshTap}, Prepare, SendTap};
  return RunCommand(route, words);
}

}  // namespace velqo
