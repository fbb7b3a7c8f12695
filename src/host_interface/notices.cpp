/*
 * Hands each distinct text to one module-wide sink, at most once.
 */
#include "host_interface/notices.h"

#include <set>

namespace velqo {
namespace {

NoticeSink Sink = nullptr;

std::set<std::string>& Told() {
  static std::set<std::string> told;
  return told;
}

}  // namespace

void SetNoticeSink(NoticeSink sink) { Sink = sink; }

void NoticeOnce(const std::string& text) {
  // Without a sink the text is not remembered, so a sink set later can still get it.
  if (Sink == nullptr || !Told().insert(text).second) return;
  Sink(text.c_str());
}

}  // namespace velqo
