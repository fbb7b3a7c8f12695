#include "results/send_results.h"

#include "log/send_log.h"
#include "platform/platform.h"

namespace velqo {

PageValues SendResults::Resend(PageValues values) const {
  if (!values.all().empty() && !values.Get(kDialUpValue)) values.PutFlag(kDialUpValue, dial_up_);
  return values;
}

void SendResults::Add(std::string pager_id, std::string part, PageVerdict verdict, PageValues resend) {
  // A signal stopped the send: not Esc (PollEscape answers for both), and
  // the wait it cut short (a reply's, a connect's) was not the server's doing.
  if (platform::StopRequested() && (verdict.outcome == Outcome::kNotSent || verdict.cause == Cause::kAborted ||
                                    verdict.cause == Cause::kNoReply)) {
    verdict.cause = Cause::kStopped;
  }
  PageResult page{route_, std::move(pager_id), std::move(part), std::move(verdict), Resend(std::move(resend))};
  pages_.push_back(std::move(page));
  // The keeper knows whether a stopped page may have gone after all.
  if (keeper_ != nullptr) keeper_->Judge(pages_.size() - 1, pages_.back());
  const ResultLogPieces line = ResultLogLine(pages_.back());
  if (line.words) {
    SendLog(std::string(kLogClosing) + line.before, *line.words, line.after);
  } else {
    SendLog(std::string(kLogClosing) + line.before);
  }
  if (keeper_ != nullptr) keeper_->Settle(pages_.size() - 1, pages_.back());
}

void SendResults::Starting(std::size_t skip) {
  if (keeper_ != nullptr) keeper_->Starting(pages_.size() + skip);
}

bool SendResults::Reaching(std::size_t skip, std::size_t count, const std::string& command) {
  return keeper_ == nullptr || count == 0 || keeper_->Reaching(pages_.size() + skip, count, command);
}

RunOutput RunOutput::Ended(RunEnd end) {
  RunOutput output;
  output.end = end;
  return output;
}

void RunOutput::Append(RunOutput more) {
  for (PageResult& page : more.pages) pages.push_back(std::move(page));
  for (std::string& line : more.listing) listing.push_back(std::move(line));
  for (std::string& line : more.usage) usage.push_back(std::move(line));
}

}  // namespace velqo
