#include "dtmf/dtmf_page.h"

namespace velqo {
namespace {

const PageLayout<DtmfValues>& Layout() {
  static const PageLayout<DtmfValues> layout{
      {{"pager", &DtmfValues::pager_id},
       {"phone", &DtmfValues::phone},
       {"message", &DtmfValues::message},
       {"init", &DtmfValues::init}},
      {{"com_port", &DtmfValues::com_port},
       {"timeout", &DtmfValues::timeout},
       {"dial_mode", &DtmfValues::dial_mode}},
  };
  return layout;
}

}  // namespace

PageValues DtmfPageValues(const DtmfValues& values) { return Layout().Keep(values); }

std::optional<DtmfValues> DtmfValuesFrom(const PageValues& page) { return Layout().Read(page); }

}  // namespace velqo
