#include "results/send_report.h"

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "log/send_log.h"
#include "results/delivery.h"
#include "status/error_detail.h"
#include "status/status.h"

namespace velqo {
namespace {

std::string OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kRefusedTemporary: return GetMsg(MOutcomeRefusedTemporary);
    case Outcome::kRefusedPermanent: return GetMsg(MOutcomeRefusedPermanent);
    case Outcome::kNotSent: return GetMsg(MOutcomeNotSent);
    case Outcome::kUnknown: return GetMsg(MOutcomeUnknown);
    case Outcome::kAccepted:
    case Outcome::kSent: break;
  }
  return "";
}

// Why, in the words of the box: the server's own, or the error text the
// user saw when it happened.
std::string ReasonText(const PageVerdict& verdict) {
  switch (verdict.cause) {
    case Cause::kServerWords:
      // A login refused for good: the password is what to look at.
      if (verdict.command == "AUTH" && verdict.outcome == Outcome::kRefusedPermanent) {
        return verdict.command + ": " + verdict.words + "; " + LocalText(MErrLoginRefused);
      }
      [[fallthrough]];
    case Cause::kUnclearReply:
    case Cause::kLogonRefused:
      return verdict.command == "greeting" ? verdict.words : verdict.command + ": " + verdict.words;
    case Cause::kClosedByServer: return GetText(MErrClosedByServer);
    case Cause::kResetByServer: return GetText(MErrResetByServer);
    case Cause::kConnectFailed: return GetMsg(MErrConnect);
    case Cause::kUnresolved: return LocalText(MErrUnresolved) + (": " + verdict.words);
    case Cause::kNoReply:
    case Cause::kNotWritten: return GetMsg(MErrNoReply);
    case Cause::kAborted: return GetMsg(MErrAborted);
    case Cause::kPortNotOpened:
    case Cause::kPortWriteFailed: return GetMsg(MErrComPort);
    case Cause::kNotANumber: return GetMsg(MErrNotANumber);
    case Cause::kDialUpFailed: return GetMsg(MErrDialUp);
    case Cause::kOutboxUnwritable: return GetMsg(MErrOutboxUnwritable);
    case Cause::kLineRefused: return LocalText(MErrTapLineRefused);
    case Cause::kPortFailed: return LocalText(MErrTapPortFailed);
    case Cause::kCertificateRejected: return GetText(MErrWctpCertificate);
    case Cause::kUnusableAddress: return GetText(MErrWctpUnusable);
    case Cause::kStopped: return LocalText(MErrStopped);
    case Cause::kRunEnded:
      return verdict.command.empty() ? LocalText(MRunEnded) : std::string(LocalText(MRunEndedAfter)) + " " + verdict.command;
    case Cause::kReplyTooLong: return GetText(MErrReplyTooLong);
    case Cause::kUnasked: return GetText(MErrUnasked);
    case Cause::kTlsFailed: return GetText(MErrTlsFailed) + (": " + verdict.words);
    case Cause::kServerUntrusted: return GetText(MErrServerCertificate) + (": " + verdict.words);
    case Cause::kLoginWithheld: return GetText(MErrLoginWithheld) + (": " + verdict.words);
    case Cause::kNone: break;
  }
  return "";
}

std::string FateText(const PageResult& page) {
  switch (page.fate) {
    case Fate::kQueued: return GetMsg(MFateQueued);
    case Fate::kDropped: return GetMsg(MFateDropped);
    case Fate::kNotKept: return GetMsg(MFateNotKept);
    case Fate::kGivenUp: return GetMsg(MFateGivenUp);
    case Fate::kAsBefore: return LocalText(MFateAsBefore);
    case Fate::kInFlight: return LocalText(MFateInFlight);
    case Fate::kNotRemoved: return std::string(LocalText(MFateNotRemoved)) + " " + page.entry_file;
    case Fate::kNone: break;
  }
  return "";
}

}  // namespace

std::string VerdictText(const PageVerdict& verdict) {
  const std::string reason = OneLine(ReasonText(verdict));
  return OutcomeText(verdict.outcome) + (reason.empty() ? std::string() : " (" + reason + ")");
}

namespace {

// One page a line: what became of it and of the page stays whole, the
// reason is cut to what room is left.
std::string PageLine(const PageResult& page) {
  const std::string head = OneLine(PageName(page)) + ": " + OutcomeText(page.verdict.outcome);
  const std::string fate = FateText(page);
  const std::string tail = fate.empty() ? std::string() : ", " + fate;
  std::string reason = OneLine(ReasonText(page.verdict));
  const std::size_t used = head.size() + tail.size() + 3;  // " (" and ")"
  const std::size_t room = used < kReportWidth ? kReportWidth - used : 0;
  if (reason.size() > room) reason = room > 3 ? reason.substr(0, room - 3) + "..." : std::string();
  const std::string line = head + (reason.empty() ? std::string() : " (" + reason + ")") + tail;
  return line.substr(0, kReportWidth);
}

}  // namespace

namespace {

// A page that got through but whose entry stayed in the outbox: it is not
// sent again unasked, and the user is told which file stayed.
void ReportNotRemoved(const std::vector<PageResult>& pages) {
  std::vector<std::string> texts = {GetMsg(MErrorTitle), GetMsg(MErrOutboxUnwritable)};
  for (const PageResult& page : pages) {
    if (!Delivered(page.verdict.outcome) || page.fate != Fate::kNotRemoved) continue;
    const std::string line = OneLine(PageName(page)) + ": " + FateText(page);
    texts.push_back(line.substr(0, kReportWidth));
    SendLog(std::string(GetMsg(MErrorTitle)) + ": " + line);
  }
  if (texts.size() == 2) return;
  if (texts.size() > 2 + static_cast<std::size_t>(kReportPageLines)) texts.resize(2 + kReportPageLines);
  texts.push_back(GetMsg(MOkButton));
  ShowBox(FMSG_WARNING, texts, 1);
}

}  // namespace

void ReportUndelivered(const std::vector<PageResult>& pages) {
  ReportNotRemoved(pages);
  std::vector<const PageResult*> failed;
  for (const PageResult& page : pages) {
    if (!Delivered(page.verdict.outcome)) failed.push_back(&page);
  }
  if (failed.empty()) return;
  const std::string header =
      std::string(GetMsg(MReportHeader)) + " " + std::to_string(failed.size()) + "/" + std::to_string(pages.size());
  std::vector<std::string> texts = {GetMsg(MReportTitle), header};
  const std::size_t listed = failed.size() <= kReportPageLines ? failed.size() : kReportPageLines - 1;
  for (std::size_t i = 0; i < listed; ++i) texts.push_back(PageLine(*failed[i]));
  if (listed < failed.size()) texts.push_back(std::string(GetMsg(MReportMore)) + " " + std::to_string(failed.size() - listed));
  // A refused logon is put right once, in the settings, not by sending again.
  for (const PageResult* page : failed) {
    if (page->verdict.cause != Cause::kLogonRefused) continue;
    texts.push_back(TapPasswordDetail());
    break;
  }
  texts.push_back(GetMsg(MOkButton));
  // Nobody would see the box: the host tells what was not delivered, from
  // the run's report, in its own way.
  if (CurrentRunKind() != RunKind::kUnattended) ShowBox(FMSG_WARNING, texts, 1);
  SendLog(std::string(GetMsg(MReportTitle)) + ": " + header);
}

}  // namespace velqo
