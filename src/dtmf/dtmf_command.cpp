#include "dtmf/dtmf_command.h"

#include "common/route_command.h"
#include "dtmf/dtmf_form.h"
#include "plugin/msg_ids.h"

namespace velqo {
namespace {

using Kind = OptionKind;
using F = DtmfFields;

}  // namespace

const std::vector<OptionRow<DtmfFields>>& DtmfOptions() {
  static const std::vector<OptionRow<DtmfFields>> rows = {
      {"--to", 'p', &F::pager_ids, Kind::kText, "IDS", MOptTo},
      {"--phone", 0, &F::phone, Kind::kText, "NUMBER", MOptPhone, {}, "last_dtmf_phone"},
      {"--com", 0, &F::com_port, Kind::kNumberText, "N", MOptCom, {}, "last_dtmf_com_port"},
      {"--timeout", 0, &F::timeout, Kind::kNumberText, "MS", MOptTimeout},
      {"--pulse", 0, &F::pulse, Kind::kOn, nullptr, MOptPulse},
      {"--tone", 0, &F::pulse, Kind::kOff, nullptr, MOptTone},
      {"--init", 0, &F::init, Kind::kText, "TEXT", MOptInit},
  };
  return rows;
}

RunOutput DtmfCommand(const std::string& words) {
  // A fresh form dials by pulses, as DtmfFields starts; it reads no settings.
  static const CommandRoute<DtmfFields> route{
      kDtmfVerb, DtmfOptions(), DtmfFields{}, &F::message, {MUsageLastUsed, MUsageFresh}, nullptr, SendDtmf};
  return RunCommand(route, words);
}

}  // namespace velqo
