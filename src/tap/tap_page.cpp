#include "tap/tap_page.h"

namespace velqo {
namespace {

const PageLayout<TapValues>& Layout() {
  static const PageLayout<TapValues> layout{
      {{"pager", &TapValues::pager_id},
       {"message", &TapValues::message},
       {"phone", &TapValues::phone},
       {"init", &TapValues::init},
       {"password", &TapValues::password, true},
       {"framing", &TapValues::framing}},
      {{"com_port", &TapValues::com_port},
       {"dial_mode", &TapValues::dial_mode},
       {"speed", &TapValues::speed},
       {"timeout", &TapValues::timeout}},
  };
  return layout;
}

}  // namespace

PageValues TapPageValues(const TapValues& values) { return Layout().Keep(values); }

std::optional<TapValues> TapValuesFrom(const PageValues& page) { return Layout().Read(page); }

std::string TapValuesProblem(const PageValues& page) { return Layout().Problem(page); }

}  // namespace velqo
