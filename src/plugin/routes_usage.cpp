/*
 * Makes the usage text from the route table, so a new row that can both resend and take words
 * appears in it by itself.
 */
#include "plugin/routes_usage.h"

#include "command_line/command_usage.h"
#include "command_line/route_command.h"
#include "host_interface/msg_ids.h"
#include "plugin/routes.h"

namespace velqo {

std::vector<std::string> RoutesUsage() {
  std::vector<std::string> lines = {std::string("pager:VERB ") + LocalText(MUsageSynopsis)};
  std::vector<UsageCell> cells;
  for (const Route& route : Routes()) {
    // Leaves out "logfile", which has neither function, and the outbox, which takes words but has
    // no resender.
    if (route.resender != nullptr && route.command != nullptr) {
      cells.push_back({std::string("pager:") + route.verb, LocalText(route.menu_text)});
    }
  }
  for (std::string& line : UsageLines(cells)) lines.push_back(std::move(line));
  lines.push_back(std::string("pager:VERB --help  ") + LocalText(MUsageRouteHelp));
  return AsBlock(std::move(lines));
}

RunOutput RefuseRoute(const std::string& verb) {
  // RunVerb also comes here for a known verb that takes no words, such as "logfile x".
  return RefuseWithUsage(std::string(LocalText(MCmdUnknownRoute)) + " " + verb, RoutesUsage());
}

}  // namespace velqo
