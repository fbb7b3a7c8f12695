// The dialog of the SNPP form: its items, and the values read back from them
// once it has closed.
#pragma once

#include <optional>
#include <string>

#include "text/code_page.h"

namespace velqo {

inline constexpr const char kSnppHelpTopic[] = "SNPP";
// The form's name among the kept choices.
inline constexpr const char kSnppForm[] = "snpp";

class TypedDialog;

// Items of the dialog that the form reads.
enum SnppItem : int {
  kSnppPagerIds = 2,
  kSnppServer = 4,
  kSnppPort = 6,
  kSnppHold = 8,
  kSnppRepeats = 10,
  kSnppCoverage = 12,
  kSnppSubject = 14,
  kSnppTimeout = 16,
  kSnppCut = 18,
  kSnppPassword = 20,
  kSnppCallerId = 22,
  kSnppPreamble = 24,
  kSnppSign = 26,
  kSnppMessage = 28,
  kSnppDialUp = 30,
  kSnppReverse = 31,
  kSnppPing = 32,
  kSnppTo1251 = 34,
  kSnppToKoi8 = 35,
  kSnppToIso = 37,
  kSnppSendButton = 38,
  // After the buttons in the order of items, and so drawn below them.
  kSnppLogin = 41,
  kSnppLoginPassword = 43,
  kSnppItemCount = 44,
};

inline constexpr int kSnppDefaultPort = 444;
inline constexpr int kSnppDefaultTimeout = 1000;

// What the user entered, texts exactly as typed; numbers with their defaults.
struct SnppFields {
  std::string pager_ids;
  std::string server;
  int port = kSnppDefaultPort;
  std::string hold_until;
  int repeats = 1;
  int coverage = -1;  // -1: none
  std::string subject;
  int timeout = kSnppDefaultTimeout;
  std::string part_length;
  std::string password;
  std::string caller_id;
  std::string preamble;
  std::string sign;
  std::string message;
  bool dial_up = false;
  bool reverse = false;
  bool ping = false;
  std::optional<TCodePage> code_page;  // none: the texts stay CP866
  std::string login;           // empty: no LOGI
  std::string login_password;  // the stored one unless typed over
  // Given in one line only; the form has no rows for them.
  int wait_seconds = 0;  // the reply wait (--wait); 0: none given
  bool queue = false;    // ask the server to queue each page (--queue)
};

// Fills the dialog as the form opens (or puts back what `typed` holds, with
// the focus on `focus`), the login password edit holding `login_password`
// (shown masked), shows it, and reads what the user entered. False when it
// was closed other than by Send; closed by Send, `typed` holds the dialog.
// Both passwords are wiped from the shared items on every way out.
bool AskSnppFields(const std::string& login_password, TypedDialog* typed, int focus, SnppFields* fields);

// The item of the field that a check's error names; -1 for none.
int SnppCheckItem(int error);

}  // namespace velqo
