// The answers script of the terminal host, parsed from any bytes and
// replayed through the scripted front end against menus, dialogs and boxes
// that the input makes up. Whatever the script says:
// - a line that is no answer is refused with its number, and nothing crashes;
// - results are ones the plugin can take (a menu item that is no separator,
//   a button of the dialog, a button of the box);
// - a dialog's items keep their kinds and places, every text stays
//   zero-terminated within its field, only edits change their text, only
//   check boxes and radio buttons their state, and a radio group that
//   changed has one button on;
// - a message that ends the run, or describes an answer, never holds the
//   text of a set answer; the warnings written out are printable UTF-8.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "answer_script.h"
#include "dialog_model.h"
#include "fuzz_check.h"
#include "scripted_frontend.h"
#include "text/utf8.h"

namespace {

using namespace velqo::host;
using velqo::IsValidUtf8;
using velqo::NextCodePoint;

// Nothing the front end writes by itself holds these, so a message holding
// one can only have taken it from a set text.
bool HoldsSetTextMarker(const std::string& text) {
  for (unsigned char c : text) {
    if (c == '%' || c >= 0x80) return true;
  }
  return false;
}

void FillText(FuzzedDataProvider& input, char* field, std::size_t capacity) {
  const std::string text = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, capacity - 1));
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), text.size());
}

bool Terminated(const char* field, std::size_t capacity) { return std::memchr(field, 0, capacity) != nullptr; }

void ReplayMenu(FuzzedDataProvider& input, ScriptedFrontend& frontend, int number) {
  MenuItem items[8]{};
  const int count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    FillText(input, items[i].Text, sizeof items[i].Text);
    items[i].Separator = input.ConsumeBool();
  }
  MenuRequest request;
  request.title = "menu " + std::to_string(number);
  request.items = items;
  request.count = count;
  const int result = frontend.Menu(request);
  FUZZ_CHECK(result >= -1 && result < count);
  if (result >= 0) FUZZ_CHECK(items[result].Separator == 0);
}

constexpr int32_t kTypes[] = {DI_TEXT, DI_SINGLEBOX, DI_DOUBLEBOX, DI_EDIT,       DI_PSWEDIT,
                              DI_BUTTON, DI_CHECKBOX, DI_RADIOBUTTON, 1, 6, 10};

void ReplayDialog(FuzzedDataProvider& input, ScriptedFrontend& frontend, int number) {
  static DialogItem items[40];
  const int count = input.ConsumeIntegralInRange(1, 40);
  for (int i = 0; i < count; ++i) {
    DialogItem& item = items[i];
    item = DialogItem{};
    item.Type = i == 0 ? DI_DOUBLEBOX : input.PickValueInArray(kTypes);
    item.X1 = input.ConsumeIntegralInRange(0, 70);
    item.Y1 = input.ConsumeIntegralInRange(0, 25);
    item.Flags = input.ConsumeBool() ? DIF_GROUP : 0;
    item.Selected = input.ConsumeIntegralInRange(0, 1);
    if (i == 0) {
      std::snprintf(item.Data, sizeof item.Data, "dialog %d", number);
    } else {
      FillText(input, item.Data, sizeof item.Data);
    }
  }
  std::vector<DialogItem> before(items, items + count);
  DialogRequest request;
  request.items = items;
  request.count = count;
  const HistoryStore no_history("");
  const int result = frontend.Dialog(request, no_history);
  FUZZ_CHECK(result == -1 || (result >= 0 && result < count && items[result].Type == DI_BUTTON));
  for (int i = 0; i < count; ++i) {
    const DialogItem& was = before[static_cast<std::size_t>(i)];
    const DialogItem& now = items[i];
    FUZZ_CHECK(now.Type == was.Type && now.X1 == was.X1 && now.Y1 == was.Y1 && now.Flags == was.Flags);
    FUZZ_CHECK(Terminated(now.Data, sizeof now.Data));
    if (now.Type != DI_EDIT && now.Type != DI_PSWEDIT) FUZZ_CHECK(std::memcmp(now.Data, was.Data, sizeof now.Data) == 0);
    if (now.Type != DI_CHECKBOX && now.Type != DI_RADIOBUTTON) FUZZ_CHECK(now.Selected == was.Selected);
    if (now.Type == DI_CHECKBOX && now.Selected != was.Selected) FUZZ_CHECK(now.Selected == 0 || now.Selected == 1);
    if (now.Type == DI_RADIOBUTTON && now.Selected != was.Selected) {
      const auto [first, last] = RadioGroup(items, count, i);
      int on = 0;
      for (int k = first; k <= last; ++k) on += items[k].Selected;
      FUZZ_CHECK(on == 1);
    }
  }
}

void ReplayMessage(FuzzedDataProvider& input, ScriptedFrontend& frontend) {
  MessageRequest request;
  request.flags = input.ConsumeBool() ? FMSG_WARNING : 0;
  const int lines = input.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < lines; ++i) request.lines.push_back(input.ConsumeRandomLengthString(80));
  const int buttons = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < buttons; ++i) request.buttons.push_back("button " + std::to_string(i));
  const int result = frontend.Message(request);
  FUZZ_CHECK(buttons == 0 ? result == 0 : result >= 0 && result < buttons);
}

void CheckWarnings(const std::string& out) {
  FUZZ_CHECK(IsValidUtf8(out));
  std::size_t from = 0;
  while (from < out.size()) {
    const std::size_t end = out.find('\n', from);
    FUZZ_CHECK(end != std::string::npos);
    const std::string line = out.substr(from, end - from);
    // A warning's first line names velqo; its further lines are indented under it.
    FUZZ_CHECK(line.rfind("velqo: ", 0) == 0 || (from > 0 && line.rfind("  ", 0) == 0));
    for (std::size_t at = 0; at < line.size();) {
      const char32_t point = *NextCodePoint(line, &at);
      FUZZ_CHECK(point >= 0x20 && !(point >= 0x7F && point <= 0x9F));
    }
    from = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string content = input.ConsumeRandomLengthString(4096);
  std::optional<ScriptError> error;
  AnswerScript script = AnswerScript::Parse(content, &error, [](const std::string& note) {
    FUZZ_CHECK(note.rfind("answers line ", 0) == 0 && !HoldsSetTextMarker(note));
  });
  if (error) {
    FUZZ_CHECK(error->line >= 1 && !error->message.empty() && !HoldsSetTextMarker(error->message));
    std::size_t lines = 1;
    for (char c : content) lines += c == '\n';
    FUZZ_CHECK(static_cast<std::size_t>(error->line) <= lines);
    return 0;
  }
  for (AnswerScript copy = script; !copy.Empty();) FUZZ_CHECK(!HoldsSetTextMarker(copy.Take().Describe()));

  char* warnings_text = nullptr;
  std::size_t warnings_size = 0;
  std::FILE* warnings = open_memstream(&warnings_text, &warnings_size);
  FUZZ_CHECK(warnings != nullptr);
  {
    ScriptedFrontend frontend(script, warnings);
    try {
      for (int call = 0; call < 64 && input.remaining_bytes() > 0; ++call) {
        switch (input.ConsumeIntegralInRange(0, 2)) {
          case 0: ReplayMenu(input, frontend, call); break;
          case 1: ReplayDialog(input, frontend, call); break;
          default: ReplayMessage(input, frontend); break;
        }
      }
    } catch (const RunEnd& end) {
      FUZZ_CHECK(end.status == 5 || end.status == 6);
      FUZZ_CHECK(!end.message.empty() && !HoldsSetTextMarker(end.message));
    }
  }
  std::fclose(warnings);
  CheckWarnings(std::string(warnings_text, warnings_size));
  std::free(warnings_text);
  return 0;
}
