/*
 * Carries a form's contents over to its next showing by way of the shared DialogItems array. Keep
 * copies whole items out and PutBack copies them in, while KeepChoices and RestoreChoices pass
 * only the on/off states through the settings. Both of these walk the array as it stands, so the
 * form's layout must be in place before either runs.
 */
#include "forms/form_again.h"

#include "host_interface/module_state.h"
#include "host_interface/run_kind.h"
#include "settings/settings.h"

namespace velqo {
namespace {

// Selected shares its storage with History, so it is read or written only in items that pass this
// test.
bool IsChoice(const DialogItem& item) { return item.Type == DI_CHECKBOX || item.Type == DI_RADIOBUTTON; }

std::string ChoicesValue(const char* form) { return std::string("last_") + form + "_choices"; }

}  // namespace

bool FormsKeepWhatWasTyped() { return CurrentRunKind() == RunKind::kInteractive; }

void FailCheck(FailedCheck* check, int item) {
  if (check == nullptr) return;
  check->failed = true;
  check->item = item;
}

void TypedDialog::Keep(int count) { items_.assign(DialogItems, DialogItems + count); }

void TypedDialog::PutBack(int focus) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    DialogItems[i] = items_[i];
    if (focus >= 0) DialogItems[i].Focus = static_cast<int>(i) == focus ? 1 : 0;
  }
}

// One "0" or "1" a check box or radio button, in the order of the items: a
// value of another length was kept for another layout and is not used.
void RestoreChoices(const char* form, int count) {
  if (!FormsKeepWhatWasTyped()) return;
  const std::string kept = LoadSetting(ChoicesValue(form));
  int choices = 0;
  for (int i = 0; i < count; ++i) choices += IsChoice(DialogItems[i]) ? 1 : 0;
  // With three choices in the layout, "101" is used, while "10" or "1x1" leaves the items as they
  // are.
  if (kept.size() != static_cast<std::size_t>(choices) || kept.find_first_not_of("01") != std::string::npos) return;
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (IsChoice(DialogItems[i])) DialogItems[i].Selected = kept[at++] == '1' ? 1 : 0;
  }
}

void KeepChoices(const char* form, int count) {
  if (!FormsKeepWhatWasTyped()) return;
  std::string kept;
  for (int i = 0; i < count; ++i) {
    if (IsChoice(DialogItems[i])) kept += DialogItems[i].Selected != 0 ? '1' : '0';
  }
  SaveSetting(ChoicesValue(form), kept);
}

}  // namespace velqo
