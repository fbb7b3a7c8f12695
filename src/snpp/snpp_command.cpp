#include "snpp/snpp_command.h"

#include "common/route_command.h"
#include "common/settings.h"
#include "common/status.h"
#include "plugin/msg_ids.h"
#include "snpp/snpp_form.h"

namespace velqo {
namespace {

using Kind = OptionKind;
using F = SnppFields;

// The form as it opens, its check boxes off: a line from cron never picks up
// what was once typed into the dialog.
SnppFields Fresh() {
  SnppFields fields;
  fields.code_page = CP1251;
  return fields;
}

// What the form reads before its dialog, and the stored pager password;
// none stored, none sent. One that cannot be read stops the send: the
// server would refuse the pages.
bool Prepare(SnppFields* fields) {
  LoadSettings();
  const ProtectedSetting password = LoadProtectedSetting(kSnppPassValue);
  if (password.unreadable) {
    ReportError(ProtectionReport(MErrSnppPassUnreadable));
    return false;
  }
  fields->password = password.text;
  return true;
}

}  // namespace

const std::vector<OptionRow<SnppFields>>& SnppOptions() {
  static const std::vector<OptionRow<SnppFields>> rows = JoinRows<SnppFields>({
      {
          {"--to", 'p', &F::pager_ids, Kind::kText, "IDS", MOptTo},
          {"--server", 's', &F::server, Kind::kText, "HOST", MOptSnppServer, {}, "last_snpp_server"},
          {"--port", 0, &F::port, Kind::kNumber, "N", MOptSnppPort},
      },
      PartRows<SnppFields>(),
      {
          {"--repeats", 0, &F::repeats, Kind::kNumber, "N", MOptRepeats},
          {"--hold", 0, &F::hold_until, Kind::kText, "TIME", MOptHold},
          {"--coverage", 0, &F::coverage, Kind::kNumber, "N", MOptCoverage},
          {"--subject", 0, &F::subject, Kind::kText, "TEXT", MOptSubject},
          {"--caller-id", 0, &F::caller_id, Kind::kText, "TEXT", MOptCallerId},
      },
      TextAndLinkRows<SnppFields>(),
  });
  return rows;
}

RunOutput SnppCommand(const std::string& words) {
  static const CommandRoute<SnppFields> route{
      kSnppVerb, SnppOptions(), Fresh(), &F::message, {MUsageLastUsed, MUsageFresh, MUsagePassword}, Prepare, SendSnpp};
  return RunCommand(route, words);
}

}  // namespace velqo
