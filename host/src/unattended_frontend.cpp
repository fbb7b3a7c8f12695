#include "unattended_frontend.h"

#include "cp866_text.h"
#include "dialog_model.h"
#include "error_output.h"

namespace velqo::host {

void WriteWarning(std::FILE* out, const MessageRequest& request) {
  std::string text;
  for (std::size_t i = 0; i < request.lines.size(); ++i) {
    if (request.lines[i] == kDividerLine) continue;
    text += (text.empty() ? "" : i == 1 ? ": " : " ") + Cp866ToUtf8(request.lines[i]);
  }
  std::fprintf(out, "velqo: %s\n", Printable(text).c_str());
  std::fflush(out);
}

int UnattendedFrontend::Menu(const MenuRequest& request) {
  throw RunEnd{kNothingAnswers,
               "an unattended run cannot answer the menu \"" + Printable(Cp866ToUtf8(request.title)) + "\""};
}

int UnattendedFrontend::Dialog(const DialogRequest& request, const HistoryStore&) {
  const std::string title = request.count > 0 ? ItemData(request.items[0]) : std::string();
  throw RunEnd{kNothingAnswers, "an unattended run cannot answer the dialog \"" + Printable(Cp866ToUtf8(title)) + "\""};
}

int UnattendedFrontend::Message(const MessageRequest& request) {
  if ((request.flags & FMSG_WARNING) != 0) WriteWarning(errors_, request);
  return 0;  // drawn nowhere; a box with buttons takes its first, the default
}

}  // namespace velqo::host
