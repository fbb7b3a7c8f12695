#include "snpp/snpp_page.h"

namespace velqo {
namespace {

const PageLayout<SnppValues>& Layout() {
  static const PageLayout<SnppValues> layout{
      {{"pager", &SnppValues::pager_ids},
       {"host", &SnppValues::host},
       {"hold", &SnppValues::hold_until},
       {"subject", &SnppValues::subject},
       {"text", &SnppValues::text},
       {"password", &SnppValues::password, true},
       {"caller_id", &SnppValues::caller_id},
       {"preamble", &SnppValues::preamble},
       {"sign", &SnppValues::sign},
       {"login", &SnppValues::login, false, true},
       {"login_password", &SnppValues::login_password, true, true}},
      {{"port", &SnppValues::port},
       {"coverage", &SnppValues::coverage},
       {"timeout", &SnppValues::timeout},
       {"wait", &SnppValues::wait_seconds, true}},
  };
  return layout;
}

}  // namespace

PageValues SnppPageValues(const SnppValues& values) {
  PageValues page = Layout().Keep(values);
  page.PutFlag("queue", values.queue);
  return page;
}

std::optional<SnppValues> SnppValuesFrom(const PageValues& page) {
  std::optional<SnppValues> values = Layout().Read(page);
  if (!values) return std::nullopt;
  // Kept since --queue came; an older page was never queued.
  const std::optional<bool> queue = page.GetFlag("queue");
  if (!queue && page.Get("queue")) return std::nullopt;
  values->queue = queue.value_or(false);
  return values;
}

std::string SnppUnsendable(const PageValues& page) {
  if (std::string problem = Layout().Problem(page); !problem.empty()) return problem;
  const SnppValues values = *Layout().Read(page);
  if (values.host.empty()) return "no server";
  if (values.port < 1 || values.port > 65535) return "port " + std::to_string(values.port) + " is no port";
  if (values.pager_ids.empty()) return "no pager id";
  return "";
}

std::string SnppConversationKey(const PageValues& page) {
  // Everything but what each transaction carries of its own.
  return ConversationKey(page, {"pager", "hold", "subject", "text", "password", "caller_id", "preamble", "sign",
                                "coverage", "queue"});
}

}  // namespace velqo
