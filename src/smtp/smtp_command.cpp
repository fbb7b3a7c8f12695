/*
 * Turns one line of words into an SMTP send by describing the form as data. SmtpOptions ties
 * option names to members of SmtpFields, and SmtpCommand packs those rows, a fresh form, the
 * message member and three functions into one route for RunCommand. The send itself is SendSmtp,
 * passed along as one of those functions.
 */
#include "smtp/smtp_command.h"

#include "command_line/route_command.h"
#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "smtp/smtp_form.h"
#include "smtp/smtp_mail.h"

namespace velqo {
namespace {

using Kind = OptionKind;
using F = SmtpFields;

constexpr OptionChoice kModes[] = {{"1", 1}, {"2", 2}, {"3", 3}};
// The field is an int, so the enum values are cast. Without --tls it keeps kSmtpTlsNotGiven (-1),
// which stands for the stored choice.
constexpr OptionChoice kTlsChoices[] = {{"offered", static_cast<int>(SmtpTls::kOffered)},
                                        {"required", static_cast<int>(SmtpTls::kRequired)},
                                        {"implicit", static_cast<int>(SmtpTls::kImplicit)},
                                        {"never", static_cast<int>(SmtpTls::kNever)}};

// The form as it opens, its check boxes off.
SmtpFields Fresh() {
  // Port, timeout and TLS keep the struct's defaults (-1, 1000 and -1). The code page has to be
  // set here, since an empty one would leave the texts in CP866.
  SmtpFields fields;
  fields.mode = kModeGatewayAddress;
  fields.code_page = CP1251;
  return fields;
}

// What the form reads before its dialog: the dial-up settings.
bool Prepare(SmtpFields*) {
  LoadSettings();
  return true;
}

// A certificates file that cannot be read is refused before anything goes;
// one that can is kept by its full path.
std::optional<CommandRefusal> CheckServer(SmtpFields* fields) {
  return UnreadableFile("--ca-file", &fields->trusted_certificates);
}

}  // namespace

const std::vector<OptionRow<SmtpFields>>& SmtpOptions() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<OptionRow<SmtpFields>> rows = JoinRows<SmtpFields>({
      {
          {"--to", 'p', &F::pager_ids, Kind::kText, "IDS", MOptTo},
          {"--server", 's', &F::server, Kind::kText, "HOST", MOptSmtpServer, {}, "last_smtp_server"},
          {"--gateway", 'g', &F::gateway, Kind::kText, "ADDR", MOptGateway, {}, "last_smtp_gateway"},
          {"--from", 'f', &F::sender, Kind::kText, "ADDR", MOptFrom, {}, "last_smtp_sender"},
          {"--mode", 0, &F::mode, Kind::kChoice, "1|2|3", MOptMode, kModes},
          {"--port", 0, &F::port, Kind::kNumber, "N", MOptSmtpPort, {}, nullptr, kPortRange},
          {"--tls", 0, &F::tls, Kind::kChoice, "offered|required|implicit|never", MOptTls, kTlsChoices},
          {"--login", 0, &F::login, Kind::kText, "NAME", MOptSmtpLogin},
          {"--ca-file", 0, &F::trusted_certificates, Kind::kText, "FILE", MOptCaFile},
      },
      PartRows<SmtpFields>(),
      WaitRows<SmtpFields>(),
      {
          {"--hold", 0, &F::hold_until, Kind::kText, "TIME", MOptHold},
      },
      TextAndLinkRows<SmtpFields>(),
  });
  return rows;
}

RunOutput SmtpCommand(const std::string& words) {
  // Made once and const, so the values of one line cannot be written into the fresh form that the
  // next line starts from.
  static const CommandRoute<SmtpFields> route{
      kSmtpVerb, SmtpOptions(), Fresh(), &F::message, {MUsageLastUsed, MUsageFreshSmtp}, Prepare, SendSmtp,
      CheckServer};
  return RunCommand(route, words);
}

}  // namespace velqo
