// The one place that knows the routes. Each row is a verb of the command
// line, an item of the main menu (in the order of the rows), what it opens
// and its help topic; a new route or menu item is one more row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outbox/resender.h"
#include "results/page_values.h"
#include "results/send_results.h"

namespace velqo {

struct Route {
  const char* verb;        // the command text after the prefix, matched without regard to Latin case
  int menu_text;           // the MsgId of its main-menu item
  const char* help_topic;  // its topic in the help file
  RunOutput (*open)();     // the form, or the viewer; the results of what it sent
  // How the outbox sends the route's pages again. Null for rows that send nothing.
  Resender (*resender)();
  // What the verb does when words follow it ("outbox --retry", "snpp -p
  // 1001 Disk full"): a run without menus, after which no main menu is
  // shown. Null for a verb that takes no words.
  RunOutput (*command)(const std::string& words);
};

// The rows, in the order of the main menu.
const std::vector<Route>& Routes();

// The row whose verb is `command` as a whole; null when none is.
const Route* FindRoute(std::string_view command);

}  // namespace velqo
