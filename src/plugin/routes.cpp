/*
 * Keeps the table of verbs and finds the row that a command names. Routes() builds the table on
 * its first call and FindRoute scans it in order, handing out pointers that stay valid because the
 * table is static and const. The outbox row's functions walk the same table for its resenders, but
 * only when they are called, not while the table is being built.
 */
#include "plugin/routes.h"

#include "dtmf/dtmf_command.h"
#include "dtmf/dtmf_form.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox_command.h"
#include "outbox/outbox_menu.h"
#include "smtp/smtp_command.h"
#include "smtp/smtp_form.h"
#include "snpp/snpp_command.h"
#include "snpp/snpp_form.h"
#include "tap/tap_command.h"
#include "tap/tap_form.h"
#include "wctp/wctp_command.h"
#include "wctp/wctp_form.h"

namespace velqo {
namespace {

// Only `command` is folded to lower case, so a table verb must be written in lower case: "LogFile"
// finds "logfile", but a row spelled "LogFile" would match nothing.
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

// The outbox sends each kept page again through the row of its route.
Resenders OutboxResenders() {
  Resenders resenders;
  for (const Route& route : Routes()) {
    if (route.resender != nullptr) resenders.push_back(route.resender());
  }
  return resenders;
}

RunOutput OpenOutbox() { return OutboxMenu(OutboxResenders()); }
RunOutput OutboxWords(const std::string& words) { return OutboxCommand(words, OutboxResenders()); }

}  // namespace

const std::vector<Route>& Routes() {
  // The values fill Route by position: resender comes before command, and swapping them would not
  // compile.
  static const std::vector<Route> rows = {
      {kSnppVerb, MMenuSnpp, kSnppHelpTopic, SnppForm, SnppResender, SnppCommand},
      {kSmtpVerb, MMenuSmtp, kSmtpHelpTopic, SmtpForm, SmtpResender, SmtpCommand},
      {kDtmfVerb, MMenuDtmf, kDtmfHelpTopic, DtmfForm, DtmfResender, DtmfCommand},
      {"logfile", MMenuLog, "Contents", ViewTheLog, nullptr, nullptr},
      {kOutboxVerb, MMenuOutbox, kOutboxHelpTopic, OpenOutbox, nullptr, OutboxWords},
      {kTapVerb, MMenuTap, kTapHelpTopic, TapForm, TapResender, TapCommand},
      {kWctpVerb, MMenuWctp, kWctpHelpTopic, WctpForm, WctpResender, WctpCommand},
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
