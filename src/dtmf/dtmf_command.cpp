#include "dtmf/dtmf_command.h"

#include "command_line/route_command.h"
#include "dtmf/dtmf_form.h"
#include "host_interface/msg_ids.h"

namespace velqo {

const std::vector<OptionRow<DtmfFields>>& DtmfOptions() {
  static const std::vector<OptionRow<DtmfFields>> rows =
      ModemRows<DtmfFields>("last_dtmf_phone", "last_dtmf_com_port", MOptTimeout);
  return rows;
}

RunOutput DtmfCommand(const std::string& words) {
  // A fresh form dials by pulses, as DtmfFields starts; it reads no settings.
  static const CommandRoute<DtmfFields> route{
      kDtmfVerb, DtmfOptions(), DtmfFields{}, &DtmfFields::message, {MUsageLastUsed, MUsageFresh}, nullptr, SendDtmf};
  return RunCommand(route, words);
}

}  // namespace velqo
