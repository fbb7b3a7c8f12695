/*
 * Converts a modem page between DtmfValues and the named texts the outbox keeps. One table of
 * names and members serves both directions, so renaming an entry makes pages kept under the old
 * name unreadable.
 */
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

std::string DtmfUnsendable(const PageValues& page) {
  if (std::string problem = Layout().Problem(page); !problem.empty()) return problem;
  // The result of Read is dereferenced unchecked, which relies on the return above for a page that
  // does not read.
  const DtmfValues values = *Layout().Read(page);
  // Port 0 reads as a number but is refused here.
  if (values.com_port < 1) return "COM port " + std::to_string(values.com_port) + " is none";
  if (values.phone.empty() || values.pager_id.empty()) return "no phone number or pager id";
  return "";
}

// A modem keys in one page a call; the pages go one call after another.
std::string DtmfCallKey(const PageValues&) { return ""; }

}  // namespace velqo
