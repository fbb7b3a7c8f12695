#include "forms/configure_dialog.h"

#include <iterator>
#include <vector>

#include "host_interface/dialog_items.h"
#include "host_interface/host_services.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/plugin_dir.h"
#include "settings/settings.h"
#include "status/status.h"

namespace velqo {
namespace {

constexpr int kBaseItems = 9;
constexpr int kEntryItem = 2;
constexpr int kLoginItem = 4;
constexpr int kPassItem = 6;
constexpr int kSaveItem = 7;
constexpr int kBaseHeight = 7;

// The passwords of the routes, each kept sealed under the settings key and
// edited in a row of its own below the buttons: a label and a masked edit
// (no history), the dialog one row taller for each.
struct StoredSecret {
  int label;           // MsgId of its label
  const char* value;   // its name under the settings key
  int unreadable;      // MsgId of the report when the stored one cannot be read
};

constexpr StoredSecret kSecrets[] = {
    {MSnppPassLabel, kSnppPassValue, MErrSnppPassUnreadable},
    {MConfigLoginPassLabel, kSnppLoginPassValue, MErrLoginPassUnreadable},
    {MTapPassLabel, kTapPassValue, MErrTapPassUnreadable},
    {MConfigWctpCode, kWctpCodeValue, MErrWctpCodeUnreadable},
};
constexpr int kSecretCount = static_cast<int>(std::size(kSecrets));
constexpr int SecretEdit(int i) { return kBaseItems + 2 * i + 1; }

// The SMTP route's mail server, in the rows below the passwords: the TLS
// radio group, a button a row, then a row each for the login name, its
// password and the trusted certificates file.
constexpr int kSmtpFirstItem = kBaseItems + 2 * kSecretCount;
constexpr int kSmtpFirstRow = kBaseHeight + kSecretCount;
constexpr int kSmtpTlsLabel = kSmtpFirstItem;
constexpr int SmtpTlsButton(int i) { return kSmtpTlsLabel + 1 + i; }
constexpr int kSmtpLoginEdit = SmtpTlsButton(kSmtpTlsCount) + 1;
constexpr int kSmtpPassEdit = kSmtpLoginEdit + 2;
constexpr int kSmtpCaFileEdit = kSmtpPassEdit + 2;
constexpr int kItemCount = kSmtpCaFileEdit + 1;
constexpr int kHeight = kSmtpFirstRow + kSmtpTlsCount + 3;
static_assert(kItemCount <= kMaxDialogItems);

constexpr int kTlsButtonTexts[kSmtpTlsCount] = {MConfigTlsOffered, MConfigTlsRequired, MConfigTlsImplicit,
                                                MConfigTlsNever};

constexpr ItemLayout kLayout[kBaseItems] = {
    {DI_DOUBLEBOX, 0, 0, 42, kHeight, MConfigTitle, nullptr},
    {DI_TEXT, 1, 1, 0, 0, MRasEntryLabel, nullptr},
    {DI_EDIT, 20, 1, 41, 0, kNoText, nullptr},
    {DI_TEXT, 1, 3, 0, 0, MRasLoginLabel, nullptr},
    {DI_EDIT, 20, 3, 41, 0, kNoText, nullptr},
    {DI_TEXT, 1, 4, 0, 0, MRasPassLabel, nullptr},
    {DI_PSWEDIT, 20, 4, 41, 0, kNoText, nullptr},
    {DI_BUTTON, 10, 6, 0, 0, MSendButton, nullptr},
    {DI_BUTTON, 19, 6, 0, 0, MCancelButton, nullptr},
};

// The mail server's settings as stored, the password as the others are.
struct SmtpServer {
  SmtpTls tls = SmtpTls::kOffered;
  std::string login;
  ProtectedSetting pass;
  std::string ca_file;
};

SmtpServer LoadSmtpServer() {
  SmtpServer server;
  server.tls = StoredSmtpTls();
  server.login = LoadSetting(kSmtpLoginValue);
  server.pass = LoadProtectedSetting(kSmtpPassValue);
  if (server.pass.unreadable) ReportError(ProtectionReport(MErrSmtpPassUnreadable));
  server.ca_file = LoadSetting(kSmtpCaFileValue);
  return server;
}

// A label at the left of `row` and the item beside it.
void PlaceRow(int label_item, int label, int row) {
  PlaceItem(label_item, DI_TEXT, 1, row, 0, 0);
  SetItemMsg(label_item, label);
}

void FillSmtpServer(const SmtpServer& server) {
  PlaceRow(kSmtpTlsLabel, MConfigSmtpTls, kSmtpFirstRow);
  for (int i = 0; i < kSmtpTlsCount; ++i) {
    DialogItem& button = PlaceItem(SmtpTlsButton(i), DI_RADIOBUTTON, 20, kSmtpFirstRow + i, 0, 0);
    SetItemMsg(SmtpTlsButton(i), kTlsButtonTexts[i]);
    if (i == 0) button.Flags |= DIF_GROUP;
    button.Selected = static_cast<int>(server.tls) == i ? 1 : 0;
  }
  const int row = kSmtpFirstRow + kSmtpTlsCount;
  PlaceRow(kSmtpLoginEdit - 1, MConfigSmtpLogin, row);
  PlaceItem(kSmtpLoginEdit, DI_EDIT, 20, row, 41, 0);
  SetItemText(kSmtpLoginEdit, server.login);
  PlaceRow(kSmtpPassEdit - 1, MConfigSmtpPass, row + 1);
  PlaceItem(kSmtpPassEdit, DI_PSWEDIT, 20, row + 1, 41, 0);
  SetItemText(kSmtpPassEdit, server.pass.text);
  PlaceRow(kSmtpCaFileEdit - 1, MConfigSmtpCaFile, row + 2);
  PlaceItem(kSmtpCaFileEdit, DI_EDIT, 20, row + 2, 41, 0);
  SetItemText(kSmtpCaFileEdit, server.ca_file);
}

// The settings as the dialog left them; the password's edit is wiped.
SmtpServer TakeSmtpServer() {
  SmtpServer server;
  for (int i = 0; i < kSmtpTlsCount; ++i) {
    if (ItemChecked(SmtpTlsButton(i))) server.tls = static_cast<SmtpTls>(i);
  }
  server.login = ItemText(kSmtpLoginEdit);
  server.pass.text = ItemText(kSmtpPassEdit);
  WipeItemText(kSmtpPassEdit);
  server.ca_file = ItemText(kSmtpCaFileEdit);
  return server;
}

// False when one was not stored; `pass_stored` false when the password was not.
bool SaveSmtpServer(const SmtpServer& server, bool* pass_stored) {
  bool stored = SaveSetting(kSmtpTlsValue, SmtpTlsWord(server.tls));
  stored = SaveSetting(kSmtpLoginValue, server.login) && stored;
  stored = SaveSetting(kSmtpCaFileValue, server.ca_file) && stored;
  *pass_stored = SaveSecretSetting(kSmtpPassValue, server.pass.text);
  return stored;
}

// The edits hold the current settings; the cursor starts on Save.
void FillDialog(const std::vector<ProtectedSetting>& secrets, const SmtpServer& server) {
  ClearDialog(kItemCount);
  FillFromLayout(kLayout, kBaseItems);
  SetItemText(kEntryItem, RasEntry);
  SetItemText(kLoginItem, RasLogin);
  SetItemText(kPassItem, RasPass);
  DialogItems[kSaveItem].Focus = -1;
  for (int i = 0; i < kSecretCount; ++i) {
    const int row = kBaseHeight + i;
    PlaceItem(SecretEdit(i) - 1, DI_TEXT, 1, row, 0, 0);
    SetItemMsg(SecretEdit(i) - 1, kSecrets[i].label);
    PlaceItem(SecretEdit(i), DI_PSWEDIT, 20, row, 41, 0);
    SetItemText(SecretEdit(i), secrets[static_cast<std::size_t>(i)].text);
  }
  FillSmtpServer(server);
}

// The stored passwords of the routes; one that cannot be read is reported,
// so that it can be typed again into its empty edit.
std::vector<ProtectedSetting> LoadSecrets() {
  std::vector<ProtectedSetting> secrets;
  for (const StoredSecret& secret : kSecrets) {
    secrets.push_back(LoadProtectedSetting(secret.value));
    if (secrets.back().unreadable) ReportError(ProtectionReport(secret.unreadable));
  }
  return secrets;
}

// The passwords as typed; their edits are wiped, so that no password stays
// behind in the shared array.
std::vector<std::string> TakeSecrets() {
  std::vector<std::string> typed;
  for (int i = 0; i < kSecretCount; ++i) {
    typed.push_back(ItemText(SecretEdit(i)));
    WipeItemText(SecretEdit(i));
  }
  return typed;
}

// False when one was not stored.
bool SaveSecrets(const std::vector<std::string>& typed) {
  bool stored = true;
  for (int i = 0; i < kSecretCount; ++i) {
    stored = SaveSecretSetting(kSecrets[i].value, typed[static_cast<std::size_t>(i)]) && stored;
  }
  return stored;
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
  const std::vector<ProtectedSetting> secrets = LoadSecrets();
  FillDialog(secrets, LoadSmtpServer());
  const int pressed = ShowDialog(42, kHeight, "CONFIG", kItemCount);
  const std::string pass = ItemText(kPassItem);
  // The password does not stay behind in the shared array.
  WipeItemText(kPassItem);
  const std::vector<std::string> typed = TakeSecrets();
  const SmtpServer server = TakeSmtpServer();
  if (pressed != kSaveItem) return;

  const std::string entry = ItemText(kEntryItem);
  const std::string login = ItemText(kLoginItem);
  bool stored = SaveSetting(kRasEntryValue, entry);
  stored = SaveSetting(kRasLoginValue, login) && stored;
  bool pass_stored = SaveProtectedSetting(kRasPassValue, pass);
  pass_stored = SaveSecrets(typed) && pass_stored;
  bool smtp_pass_stored = true;
  stored = SaveSmtpServer(server, &smtp_pass_stored) && stored;
  pass_stored = smtp_pass_stored && pass_stored;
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
