// What a form keeps for a person at it, in runs that a person watches (the
// terminal host in a terminal, and the Windows plugin): after a check that
// failed (an empty field, a dial-up that cannot be made, a ping that fails)
// the same dialog again, with everything typed in place but the passwords
// and the focus on the item that failed; and, at every opening, its check
// boxes and radio buttons as the last Send of that form left them. Runs of
// an answers file (and runs that nobody watches) keep the form as its first
// opening has it, and its flow: the check's box, then the main menu.
#pragma once

#include <string>
#include <vector>

#include "host_interface/host_records.h"

namespace velqo {

// True when this run keeps a form for the person at it.
bool FormsKeepWhatWasTyped();

// A check of a form's send that kept the page from going: the dialog item
// that takes the focus when the form comes back (the field that failed, or
// the check box of the dial-up or the ping); -1 for none.
struct FailedCheck {
  bool failed = false;
  int item = -1;
};

// Records a failed check at `item`, when the form asked for it.
void FailCheck(FailedCheck* check, int item);

// A form's dialog as it closed, to be shown again.
class TypedDialog {
 public:
  bool held() const { return !items_.empty(); }
  // Takes DialogItems[0..count) as they are now (the passwords wiped).
  void Keep(int count);
  // Puts them back, with the focus on `focus` (or where it was, for -1).
  void PutBack(int focus) const;

 private:
  std::vector<DialogItem> items_;
};

// The check boxes and radio buttons of DialogItems[0..count) as the last
// Send of the form `form` left them, once one has; kept with the route's
// last-used values (last_FORM_choices). Neither does anything in a run that
// does not keep a form.
void RestoreChoices(const char* form, int count);
void KeepChoices(const char* form, int count);

}  // namespace velqo
