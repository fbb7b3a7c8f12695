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
      {{"port", &SnppValues::port}, {"coverage", &SnppValues::coverage}, {"timeout", &SnppValues::timeout}},
  };
  return layout;
}

}  // namespace

PageValues SnppPageValues(const SnppValues& values) { return Layout().Keep(values); }

std::optional<SnppValues> SnppValuesFrom(const PageValues& page) { return Layout().Read(page); }

}  // namespace velqo
