#include "snpp/snpp_command.h"

#include <string>

#include "command_line/route_command.h"
#include "host_interface/msg_ids.h"
#include "settings/settings.h"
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

// What the form reads before its dialog, the stored pager password, and the
// stored login password when there is a login to go with it.
bool Prepare(SnppFields* fields) {
  LoadSettings();
  if (!ReadStoredPassword(kSnppPassValue, MErrSnppPassUnreadable, &fields->password)) return false;
  return fields->login.empty() ||
         ReadStoredPassword(kSnppLoginPassValue, MErrLoginPassUnreadable, &fields->login_password);
}

}  // namespace

const std::vector<OptionRow<SnppFields>>& SnppOptions() {
  static const std::vector<OptionRow<SnppFields>> rows = JoinRows<SnppFields>({
      {
          {"--to", 'p', &F::pager_ids, Kind::kText, "IDS", MOptTo},
          {"--server", 's', &F::server, Kind::kText, "HOST", MOptSnppServer, {}, "last_snpp_server"},
          {"--port", 0, &F::port, Kind::kNumber, "N", MOptSnppPort, {}, nullptr, kPortRange},
      },
      PartRows<SnppFields>(),
      WaitRows<SnppFields>(),
      {
          {"--repeats", 0, &F::repeats, Kind::kNumber, "N", MOptRepeats},
          {"--hold", 0, &F::hold_until, Kind::kText, "TIME", MOptHold},
          {"--coverage", 0, &F::coverage, Kind::kNumber, "N", MOptCoverage},
          {"--subject", 0, &F::subject, Kind::kText, "TEXT", MOptSubject},
          {"--caller-id", 0, &F::caller_id, Kind::kText, "TEXT", MOptCallerId},
          {"--login", 0, &F::login, Kind::kText, "NAME", MOptLogin},
          {"--queue", 0, &F::queue, Kind::kOn, nullptr, MOptQueue},
      },
      TextAndLinkRows<SnppFields>(),
  });
  return rows;
}

RunOutput SnppCommand(const std::string& words) {
  static const CommandRoute<SnppFields> route{
      kSnppVerb, SnppOptions(), Fresh(), &F::message, {MUsageLastUsed, MUsageFreshSnpp}, Prepare, SendSnpp};
  return RunCommand(route, words);
}

}  // namespace velqo
