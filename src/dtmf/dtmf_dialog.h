// The dialog of the DTMF form: its items, and the values read back from them
// once it has closed.
#pragma once

#include <string>

namespace velqo {

inline constexpr const char kDtmfHelpTopic[] = "DTMF";
// The form's name among the kept choices.
inline constexpr const char kDtmfForm[] = "dtmf";

class TypedDialog;
// What an empty timeout or initialisation field stands for.
inline constexpr const char kDtmfDefaultTimeout[] = "1000";
inline constexpr const char kDtmfDefaultInit[] = "ATZ";

// What the user entered, texts exactly as typed; the numbers are converted
// only when a sequence is dialled.
struct DtmfFields {
  std::string pager_ids;
  std::string phone;
  std::string timeout;
  std::string com_port;
  std::string message;
  bool pulse = true;  // dial the service by pulses, else by tones
  std::string init;
};

// Fills the dialog as the form opens (a person's form with the choices of its
// last Send), or puts back what `typed` holds with the focus on `focus`,
// shows it, and reads what the user entered; an empty timeout or
// initialisation field is given its default in the dialog's items and in the
// fields. False when the dialog was closed other than by Send; closed by
// Send, `typed` holds the dialog.
bool AskDtmfFields(TypedDialog* typed, int focus, DtmfFields* fields);

// The item of the field that a check's error names; -1 for none.
int DtmfCheckItem(int error);

}  // namespace velqo
