#include "plugin/open_plugin.h"

#include <vector>

#include "host_interface/editor_text.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/plugin_dir.h"
#include "host_interface/run_kind.h"
#include "plugin/command_text.h"
#include "plugin/routes.h"
#include "plugin/routes_usage.h"

namespace velqo {
namespace {

constexpr const char kMenuTitle[] = "Velqo 1.2";
constexpr const char kMenuBottom[] = "Enter: open   Esc: close";

// What the latest opening did, kept for a host that asks once it returned.
RunOutput LastRun;

}  // namespace

const RunOutput& LastRunOutput() { return LastRun; }

VerbRun RunVerb(const std::string& command, RunOutput* output) {
  if (const Route* route = FindRoute(command)) {
    output->Append(route->open());
    return VerbRun::kVerb;
  }
  // A verb and its words. Nothing before the verb, and no word after it
  // ("snpp ", " snpp x"), name nothing, as the verbs alone did.
  const CommandText split = SplitCommand(command);
  if (split.verb.empty() || !split.words || split.words->find_first_not_of(' ') == std::string::npos) {
    return VerbRun::kNone;
  }
  const Route* route = FindRoute(split.verb);
  // The run's whole answer, its end included: a verb that takes no words is
  // refused with the usage of the routes, and runs no menu either.
  *output = route != nullptr && route->command != nullptr ? route->command(*split.words) : RefuseRoute(split.verb);
  return VerbRun::kCommand;
}

void ShowMainMenu(RunOutput* output) {
  const std::vector<Route>& routes = Routes();
  std::vector<MenuItem> items(routes.size());
  for (std::size_t i = 0; i < routes.size(); ++i) {
    CopyField(items[i].Text, sizeof items[i].Text, LocalText(routes[i].menu_text));
  }
  const int chosen = ShowMenu(kMenuTitle, kMenuBottom, "Contents", items.data(), static_cast<int>(items.size()));
  if (chosen >= 0 && chosen < static_cast<int>(routes.size())) {
    output->Append(routes[static_cast<std::size_t>(chosen)].open());
  }
}

void OpenPluginFrom(int32_t open_from, std::intptr_t item) {
  // Each result is kept as soon as it is known, so that an opening cut short
  // still tells what it did before.
  LastRun = {};
  WorkOutPluginDir();
  EditorText = open_from == OPEN_EDITOR ? CaptureEditorText() : std::string();
  if (open_from == OPEN_COMMANDLINE && item != 0) {
    const VerbRun ran = RunVerb(reinterpret_cast<const char*>(item), &LastRun);
    // Nobody could answer the main menu after a verb in a run that nobody
    // watches (pager:logfile into a pipe).
    if (ran == VerbRun::kCommand || (ran == VerbRun::kVerb && CurrentRunKind() == RunKind::kUnattended)) return;
  }
  ShowMainMenu(&LastRun);
}

}  // namespace velqo
