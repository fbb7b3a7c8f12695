#include "wctp/wctp_command.h"

#include "command_line/route_command.h"
#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "wctp/wctp_form.h"

namespace velqo {
namespace {

using Kind = OptionKind;
using F = WctpFields;

constexpr OptionChoice kVersions[] = {{"1.1", static_cast<int>(WctpVersion::k1r1)},
                                      {"1.2", static_cast<int>(WctpVersion::k1r2)},
                                      {"1.3", static_cast<int>(WctpVersion::k1r3)}};

// What the form reads before its dialog, and the stored security code; none
// stored, none sent. One that cannot be read stops the send: the carrier
// would refuse the pages.
bool Prepare(WctpFields* fields) {
  LoadSettings();
  return ReadStoredPassword(kWctpCodeValue, MErrWctpCodeUnreadable, &fields->security_code);
}

// A certificates file that cannot be read is refused before anything goes:
// no page could be posted with it. One that can is kept by its full path.
std::optional<CommandRefusal> CheckCertificatesFile(WctpFields* fields) {
  return UnreadableFile("--ca-file", &fields->trusted_certificates);
}

}  // namespace

const std::vector<OptionRow<WctpFields>>& WctpOptions() {
  static const std::vector<OptionRow<WctpFields>> rows = JoinRows<WctpFields>({
      {
          {"--to", 'p', &F::pager_ids, Kind::kText, "IDS", MOptTo},
          {"--url", 'u', &F::url, Kind::kText, "URL", MOptWctpUrl, {}, "last_wctp_url"},
          {"--from", 'f', &F::sender_id, Kind::kText, "SENDER", MOptWctpFrom, {}, "last_wctp_sender"},
          {"--ca-file", 0, &F::trusted_certificates, Kind::kText, "FILE", MOptCaFile},
      },
      PartRows<WctpFields>(),
      {
          {"--connect-timeout", 0, &F::connect_seconds, Kind::kNumber, "S", MOptConnectTimeout},
          {"--answer-timeout", 0, &F::answer_seconds, Kind::kNumber, "S", MOptAnswerTimeout},
          {"--transient", 0, &F::transient, Kind::kOn, nullptr, MOptTransient},
          {"--dtd", 0, &F::version, Kind::kChoice, "1.1|1.2|1.3", MOptDtd, kVersions},
          {"--doctype", 0, &F::doctype, Kind::kOn, nullptr, MOptDoctype},
          {"--plain-http", 0, &F::plain_http, Kind::kOn, nullptr, MOptPlainHttp},
      },
      LinkRows<WctpFields>(),
  });
  return rows;
}

RunOutput WctpCommand(const std::string& words) {
  // A fresh form's fields are WctpFields as it starts: SubmitRequest, DTD
  // 1.3, the default waits, no cutting, its check boxes off.
  static const CommandRoute<WctpFields> route{
      kWctpVerb, WctpOptions(), WctpFields{}, &F::message, {MUsageLastUsed, MUsageFreshWctp}, Prepare, SendWctp,
      CheckCertificatesFile};
  return RunCommand(route, words);
}

}  // namespace velqo
