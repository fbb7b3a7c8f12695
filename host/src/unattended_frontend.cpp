/*
 * Stands in for a person at the screen by answering each call at once or ending the run. Menu and
 * Dialog never return: they throw a RunEnd with a status and a message naming what was asked.
 * Message returns 0 and passes warnings to WriteWarning, while Viewer copies a file to the output
 * stream block by block.
 */
#include "unattended_frontend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cp866_text.h"
#include "dialog_model.h"
#include "error_output.h"

namespace velqo::host {
namespace {

// As any file that cannot be read or written.
constexpr int kCannotRead = 1;

}  // namespace

void WriteWarning(std::FILE* out, const MessageRequest& request) {
  std::string text;
  std::vector<std::string> more;
  for (std::size_t i = 0; i < request.lines.size(); ++i) {
    // A divider is left out but still uses up its index: with one at index 1, the first line holds
    // the title alone, and the line at index 2 goes among the indented ones.
    if (request.lines[i] == kDividerLine) continue;
    std::string line = Cp866ToUtf8(request.lines[i]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (i <= 1) {
      text += (i == 1 ? ": " : "") + line;
    } else {
      more.push_back(line);
    }
  }
  std::fprintf(out, "velqo: %s\n", Printable(text).c_str());
  for (const std::string& line : more) std::fprintf(out, "  %s\n", Printable(line).c_str());
  std::fflush(out);
}

int UnattendedFrontend::Menu(const MenuRequest& request) {
  throw RunEnd{kNothingAnswers,
               "an unattended run cannot answer the menu \"" + Printable(Cp866ToUtf8(request.title)) + "\""};
}

int UnattendedFrontend::Dialog(const DialogRequest& request, const HistoryStore&) {
  // The first item's text serves as the title; a dialog without items is reported with an empty
  // one.
  const std::string title = request.count > 0 ? ItemData(request.items[0]) : std::string();
  throw RunEnd{kNothingAnswers, "an unattended run cannot answer the dialog \"" + Printable(Cp866ToUtf8(title)) + "\""};
}

int UnattendedFrontend::Message(const MessageRequest& request) {
  // Only a box with the warning flag leaves a trace; others are answered without any output.
  if ((request.flags & FMSG_WARNING) != 0) WriteWarning(errors_, request);
  return 0;  // drawn nowhere; a box with buttons takes its first, the default
}

bool UnattendedFrontend::Viewer(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return true;
  auto fail = [&](const char* doing) {
    // The reason is taken before close, which may change errno.
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw RunEnd{kCannotRead, "cannot " + std::string(doing) + " " + Printable(path) + ": " + why};
  };
  if (fd < 0) fail("read");
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    // A signal came before any byte was read, so the read is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("read");
    if (got == 0) break;
    if (std::fwrite(block, 1, static_cast<std::size_t>(got), output_) != static_cast<std::size_t>(got)) {
      fail("write to the standard output");
    }
  }
  ::close(fd);
  if (std::fflush(output_) != 0) fail("write to the standard output");
  return true;
}

}  // namespace velqo::host
