// The dialog of the TAP form: its items, and the values read back from them
// once it has closed.
#pragma once

#include <string>

namespace velqo {

inline constexpr const char kTapHelpTopic[] = "TAP";
// What an empty field stands for.
inline constexpr const char kTapDefaultTimeout[] = "0";  // no pause after the status boxes
inline constexpr const char kTapDefaultInit[] = "ATZ";
inline constexpr const char kTapDefaultSpeed[] = "1200";
inline constexpr const char kTapDefaultFraming[] = "7E1";

// Items of the dialog that the form reads. The first ones are where the
// DTMF form has the same fields.
class TypedDialog;

// The form's name among the kept choices.
inline constexpr const char kTapForm[] = "tap";

enum TapItem : int {
  kTapPagerIds = 2,
  kTapPhone = 4,
  kTapTimeout = 6,
  kTapComPort = 8,
  kTapMessage = 10,
  kTapPulse = 12,
  kTapTone = 13,
  kTapInit = 15,
  kTapSpeed = 17,
  kTapFraming = 19,
  kTapPassword = 21,
  kTapCut = 23,
  kTapReverse = 24,
  kTapSendButton = 25,
  kTapCancelButton = 26,
  kTapItemCount = 27,
};

// What the user entered, texts exactly as typed.
struct TapFields {
  std::string pager_ids;
  std::string phone;
  std::string timeout;  // the pause after each status box, in milliseconds
  std::string com_port;
  std::string message;
  bool pulse = true;  // dial the terminal by pulses, else by tones
  std::string init;
  std::string speed;
  std::string framing;
  std::string password;
  std::string part_length;
  bool reverse = false;  // the parts of a cut message last part first
};

// Fills the dialog as the form opens (edits empty but the message, which
// holds the editor's text, and the password, which holds `stored_password`;
// pulse dialling chosen; a person's form with the choices of its last Send),
// or puts back what `typed` holds with the focus on `focus` and the stored
// password again, shows it, and reads what the user entered; empty fields
// with a default are given it in the dialog's items and in the fields. The
// password leaves the dialog's items on every way out. False when it was
// closed other than by Send; closed by Send, `typed` holds the dialog.
bool AskTapFields(const std::string& stored_password, TypedDialog* typed, int focus, TapFields* fields);

}  // namespace velqo
