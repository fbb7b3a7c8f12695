#include "tap/tap_results.h"

#include "host_interface/msg_ids.h"

namespace velqo {
namespace {

CallReport Stopped(Cause cause, const TapCallResult& call, std::string words = {}) {
  return {CallReport::Answer::kNone, cause, call.step, std::move(words)};
}

// Why the end of the call kept a page from going.
CallReport EndReport(const TapCallResult& call) {
  switch (call.end) {
    case TapCallEnd::kPortUnavailable: return {CallReport::Answer::kNone, Cause::kPortNotOpened, "", ""};
    case TapCallEnd::kLineRefused: return {CallReport::Answer::kNone, Cause::kLineRefused, "", ""};
    case TapCallEnd::kLineFailed: return Stopped(Cause::kPortFailed, call);
    case TapCallEnd::kAborted: return Stopped(Cause::kAborted, call);
    case TapCallEnd::kNotNoted: return {CallReport::Answer::kNone, Cause::kOutboxUnwritable, "", ""};
    // The modem's or the terminal's own words ended it.
    case TapCallEnd::kModemError:
    case TapCallEnd::kNoDialtone:
    case TapCallEnd::kBusy:
    case TapCallEnd::kNoAnswer:
    case TapCallEnd::kNoCarrier:
    case TapCallEnd::kTerminalEnded:
    case TapCallEnd::kHungUp: return Stopped(Cause::kServerWords, call, call.heard);
    // Nothing, or nothing that was waited for, came.
    case TapCallEnd::kModemSilent:
    case TapCallEnd::kNoPrompt:
    case TapCallEnd::kTerminalSilent:
      return call.heard.empty() ? Stopped(Cause::kNoReply, call) : Stopped(Cause::kUnclearReply, call, call.heard);
    // A refused logon refuses every page of the call for good: the same
    // password would be refused again at each retry.
    case TapCallEnd::kLogonRefused: return {CallReport::Answer::kRefused, Cause::kLogonRefused, call.step, call.heard};
    case TapCallEnd::kCompleted: break;
  }
  return {};
}

}  // namespace

CallReport TapPageReport(const TapCallResult& call, std::size_t index) {
  const TapPageResult page = index < call.pages.size() ? call.pages[index] : TapPageResult{};
  switch (page.outcome) {
    case TapPageOutcome::kAccepted: return {CallReport::Answer::kTaken, Cause::kNone, "", ""};
    case TapPageOutcome::kRefused: return {CallReport::Answer::kRefused, Cause::kNone, kTapStepPage, page.heard};
    case TapPageOutcome::kNotTaken:
      return {CallReport::Answer::kNone, Cause::kServerWords, kTapStepPage, page.heard};
    case TapPageOutcome::kNotSent: break;
  }
  return EndReport(call);
}

std::optional<int> TapEndError(TapCallEnd end) {
  switch (end) {
    case TapCallEnd::kCompleted: return std::nullopt;
    case TapCallEnd::kPortUnavailable: return MErrComPort;
    case TapCallEnd::kLineRefused: return MErrTapLineRefused;
    case TapCallEnd::kLineFailed: return MErrTapPortFailed;
    case TapCallEnd::kModemSilent: return MErrTapModemSilent;
    case TapCallEnd::kModemError: return MErrTapModemError;
    case TapCallEnd::kNoDialtone: return MErrTapNoDialtone;
    case TapCallEnd::kBusy: return MErrTapBusy;
    case TapCallEnd::kNoAnswer: return MErrTapNoAnswer;
    case TapCallEnd::kNoCarrier: return MErrTapNoCarrier;
    case TapCallEnd::kNoPrompt: return MErrTapNoPrompt;
    case TapCallEnd::kLogonRefused: return MErrTapLogonRefused;
    case TapCallEnd::kTerminalSilent: return MErrTapTerminalSilent;
    case TapCallEnd::kTerminalEnded: return MErrTapTerminalEnded;
    case TapCallEnd::kHungUp: return MErrTapHungUp;
    case TapCallEnd::kAborted: return MErrAborted;
    case TapCallEnd::kNotNoted: return MErrOutboxUnwritable;
  }
  return std::nullopt;
}

}  // namespace velqo
