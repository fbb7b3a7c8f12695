#include "results/send_results.h"

#include "host_interface/outbox_place.h"
#include "log/send_log.h"

namespace velqo {

void SendResults::Add(std::string pager_id, std::string part, PageVerdict verdict, PageValues resend) {
  if (!resend.all().empty() && !resend.Get(kDialUpValue)) resend.PutFlag(kDialUpValue, dial_up_);
  PageResult page;
  page.route = route_;
  page.pager_id = std::move(pager_id);
  page.part = std::move(part);
  page.verdict = std::move(verdict);
  page.resend = std::move(resend);
  // A send that only keeps its pages has no result to tell yet.
  if (!KeepingOnly()) SendLog(std::string(kLogClosing) + ResultLogText(page));
  pages_.push_back(std::move(page));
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
