// The text of a page from an alerting system's webhook (the JSON of its
// version 4): one notification, one text, made from the configuration's
// template. Placeholders are {{status}}, {{groupLabels.NAME}},
// {{commonLabels.NAME}}, {{commonAnnotations.NAME}}, {{alerts.firing}} and
// {{alerts.resolved}} (how many alerts of the notification are in each
// state); one with no value in the notification is empty. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo::gateway {

// Nothing when the template is good; else what is wrong with it.
std::optional<std::string> TemplateProblem(std::string_view text);

struct AlertText {
  std::string text;
  std::string error;  // set when the body is no notification of version 4
};

// The text of the notification `body`, at most `most` characters long.
AlertText AlertPageText(std::string_view body, std::string_view template_text, std::size_t most);

}  // namespace velqo::gateway
