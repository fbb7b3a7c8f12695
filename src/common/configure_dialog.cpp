#include "common/configure_dialog.h"

#include "common/settings.h"
#include "common/status.h"
#include "plugin/dialog_items.h"
#include "plugin/host_services.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"
#include "plugin/plugin_dir.h"

namespace velqo {
namespace {

constexpr int kItemCount = 9;
constexpr int kEntryItem = 2;
constexpr int kLoginItem = 4;
constexpr int kPassItem = 6;
constexpr int kSaveItem = 7;

constexpr ItemLayout kLayout[kItemCount] = {
    {DI_DOUBLEBOX, 0, 0, 42, 7, MConfigTitle, nullptr},
    {DI_TEXT, 1, 1, 0, 0, MRasEntryLabel, nullptr},
    {DI_EDIT, 20, 1, 41, 0, kNoText, nullptr},
    {DI_TEXT, 1, 3, 0, 0, MRasLoginLabel, nullptr},
    {DI_EDIT, 20, 3, 41, 0, kNoText, nullptr},
    {DI_TEXT, 1, 4, 0, 0, MRasPassLabel, nullptr},
    {DI_PSWEDIT, 20, 4, 41, 0, kNoText, nullptr},
    {DI_BUTTON, 10, 6, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 19, 6, 0, 0, MCancelButton, nullptr},
};

// The edits hold the current settings; the cursor starts on Save.
void FillDialog() {
  FillFromLayout(kLayout, kItemCount);
  SetItemText(kEntryItem, RasEntry);
  SetItemText(kLoginItem, RasLogin);
  SetItemText(kPassItem, RasPass);
  DialogItems[kSaveItem].Focus = -1;
}

}  // namespace

void ConfigureSettings() {
  // The configuration menu may come before any opening of the plugin; the
  // errors reported here still go to the log beside the module.
  WorkOutPluginDir();
  LoadSettings();
  // The user learns that the stored password is lost before the dialog opens
  // with an empty password field, so that it can be typed again.
  if (RasPassUnreadable) ReportError(ProtectionReport(MErrRasPassUnreadable));
  FillDialog();
  const int pressed = ShowDialog(42, 7, "CONFIG", kItemCount);
  const std::string pass = ItemText(kPassItem);
  // The password does not stay behind in the shared array.
  WipeItemText(kPassItem);
  if (pressed != kSaveItem) return;

  const std::string entry = ItemText(kEntryItem);
  const std::string login = ItemText(kLoginItem);
  bool stored = SaveSetting(kRasEntryValue, entry);
  stored = SaveSetting(kRasLoginValue, login) && stored;
  const bool pass_stored = SaveProtectedSetting(kRasPassValue, pass);
  RasEntry = entry;
  RasLogin = login;
  RasPass = pass;
  RasPassUnreadable = false;
  if (!pass_stored) {
    ReportError(ProtectionReport(MErrSaveFailed));
  } else if (!stored) {
    ReportError(MErrSaveFailed);
  }
}

}  // namespace velqo
