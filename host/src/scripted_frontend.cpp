/*
 * Plays the user's part with answers taken from a script in order. A menu uses up one answer, a
 * dialog as many as it takes to reach a button press or Esc, and a message box one only if the
 * next is meant for a box. An answer that does not fit the call, or none where one is needed, ends
 * the run by a thrown RunEnd, so that the script cannot slip out of step with the plugin
 * unnoticed.
 */
#include "scripted_frontend.h"

#include <unistd.h>

#include <cstring>

#include "cp866_text.h"
#include "dialog_model.h"
#include "error_output.h"
#include "unattended_frontend.h"

namespace velqo::host {
namespace {

// Exit statuses of a script that does not fit the run.
constexpr int kScriptRanOut = 5;
constexpr int kScriptMisfit = 6;

std::string Quoted(const std::string& cp866) { return "\"" + Cp866ToUtf8(cp866) + "\""; }

}  // namespace

// `call` only words the error: it names what was left without an answer.
Answer ScriptedFrontend::Take(const std::string& call) {
  if (script_.Empty()) throw RunEnd{kScriptRanOut, "the answers script ran out: nothing answers " + call};
  return script_.Take();
}

void ScriptedFrontend::Misfit(const Answer& answer, const std::string& why) const {
  throw RunEnd{kScriptMisfit, "answers line " + std::to_string(answer.line) + " (" + answer.Describe() + "): " + why};
}

int ScriptedFrontend::Menu(const MenuRequest& request) {
  const Answer answer = Take("the menu " + Quoted(request.title));
  if (answer.kind != Answer::kMenu) Misfit(answer, "the plugin opened the menu " + Quoted(request.title));
  if (answer.index >= request.count) {
    Misfit(answer, "the menu " + Quoted(request.title) + " has " + std::to_string(request.count) + " items");
  }
  // A negative index has no item to look at and is returned to the plugin as it is.
  if (answer.index >= 0 && request.items[answer.index].Separator != 0) Misfit(answer, "that item is a separator");
  return answer.index;
}

int ScriptedFrontend::Dialog(const DialogRequest& request, const HistoryStore&) {
  // The first item's text serves as the dialog's name in the errors.
  const std::string title = request.count > 0 ? ItemData(request.items[0]) : std::string();
  const std::string call = "the dialog " + Quoted(title);
  // Each answer changes the plugin's items in place, so values set before an Esc stay in them.
  for (;;) {
    const Answer answer = Take(call);
    // Finds the item that the answer names and checks that its type fits. An answer for an edit
    // fits a password field too.
    auto item = [&](int32_t type, const char* what) -> DialogItem& {
      if (answer.index >= request.count) {
        Misfit(answer, call + " has " + std::to_string(request.count) + " items");
      }
      DialogItem& found = request.items[answer.index];
      if (found.Type != type && !(type == DI_EDIT && found.Type == DI_PSWEDIT)) {
        Misfit(answer, "item " + std::to_string(answer.index) + " of " + call + " is no " + what);
      }
      return found;
    };
    switch (answer.kind) {
      case Answer::kSet: {
        DialogItem& edit = item(DI_EDIT, "edit");
        // An equal size is too long already: the closing zero needs a byte of Data.
        if (answer.text.size() >= sizeof edit.Data) {
          Misfit(answer, "an edit holds " + std::to_string(sizeof edit.Data - 1) + " characters at most");
        }
        std::memcpy(edit.Data, answer.text.data(), answer.text.size());
        edit.Data[answer.text.size()] = '\0';
        break;
      }
      case Answer::kCheck:
        item(DI_CHECKBOX, "check box").Selected = answer.value;
        break;
      case Answer::kRadio:
        item(DI_RADIOBUTTON, "radio button");
        SelectRadio(request.items, request.count, answer.index);
        break;
      case Answer::kPress:
        item(DI_BUTTON, "button");
        return answer.index;
      case Answer::kEsc:
        return -1;
      // An answer meant for another kind of call, such as a menu's.
      default:
        Misfit(answer, "the plugin opened " + call);
    }
  }
}

int ScriptedFrontend::Message(const MessageRequest& request) {
  // Written before an answer is looked at, so the warning is out even when a misfit then ends the
  // run.
  if (warnings_ != nullptr && (request.flags & FMSG_WARNING) != 0) WriteWarning(warnings_, request);
  if (request.buttons.empty()) return 0;
  // A box needs no answer of its own: when the next one is for a menu, say, the box gets 0, its
  // first button, and that answer stays for the menu.
  if (script_.Empty() || script_.Next().kind != Answer::kButton) return 0;
  const Answer answer = script_.Take();
  if (answer.index >= static_cast<int>(request.buttons.size())) {
    Misfit(answer, "the box has " + std::to_string(request.buttons.size()) + " button(s)");
  }
  return answer.index;
}

// Shows nothing; the result only tells whether the file can be read.
bool ScriptedFrontend::Viewer(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace velqo::host
