#include "plugin/routes.h"

#include "common/send_log.h"
#include "dtmf/dtmf_form.h"
#include "plugin/msg_ids.h"
#include "smtp/smtp_form.h"
#include "snpp/snpp_form.h"

namespace velqo {
namespace {

bool SameVerb(std::string_view command, std::string_view verb) {
  if (command.size() != verb.size()) return false;
  for (std::size_t i = 0; i < verb.size(); ++i) {
    const char c = command[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != verb[i]) return false;
  }
  return true;
}

RunOutput ViewTheLog() {
  ViewLog();
  return {};
}

}  // namespace

const std::vector<Route>& Routes() {
  static const std::vector<Route> rows = {
      {kSnppVerb, MMenuSnpp, kSnppHelpTopic, SnppForm, ResendSnpp},
      {kSmtpVerb, MMenuSmtp, kSmtpHelpTopic, SmtpForm, ResendSmtp},
      {kDtmfVerb, MMenuDtmf, kDtmfHelpTopic, DtmfForm, ResendDtmf},
      {"logfile", MMenuLog, "Contents", ViewTheLog, nullptr},
  };
  return rows;
}

const Route* FindRoute(std::string_view command) {
  for (const Route& route : Routes()) {
    if (SameVerb(command, route.verb)) return &route;
  }
  return nullptr;
}

}  // namespace velqo
