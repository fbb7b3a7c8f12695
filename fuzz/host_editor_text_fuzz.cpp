// The editor's text from the bytes of the file that `velqo --editor` opens,
// through the host's EditorControl, into the text that the plugin captures,
// with any cursor line and selection. The capture is worked out here
// character by character, apart from both: a leading byte order mark goes;
// valid UTF-8 keeps every character that CP866 has and shows "?" for the
// rest (counted as lacking); bytes that are no UTF-8 are each a CP866
// character; line ends are not text. So valid UTF-8 within CP866's
// repertoire comes through exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cp866_text.h"
#include "editor_document.h"
#include "fuzz_check.h"
#include "host_interface/editor_text.h"
#include "host_interface/module_state.h"
#include "text/utf8.h"

namespace {

using namespace velqo::host;
using velqo::IsValidUtf8;
using velqo::NextCodePoint;

const EditorDocument* g_document = nullptr;

int32_t VELQO_STDCALL EditorControl(int32_t command, void* param) { return g_document->Control(command, param); }

using Line = std::vector<std::string>;  // its characters, each in UTF-8

// The lines of the file as the plugin should see them, and how many
// characters CP866 lacks.
std::vector<Line> ExpectedLines(std::string_view bytes, std::size_t* lacking) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  Line characters;
  *lacking = 0;
  if (IsValidUtf8(bytes)) {
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t from = at;
      const char32_t point = *NextCodePoint(bytes, &at);
      if (Cp866Byte(point)) {
        characters.emplace_back(bytes.substr(from, at - from));
      } else {
        characters.emplace_back("?");
        ++*lacking;
      }
    }
  } else {
    for (char byte : bytes) characters.push_back(Cp866ToUtf8(std::string(1, byte)));
  }
  std::vector<Line> lines(1);
  for (const std::string& c : characters) {
    if (c == "\n") {
      if (!lines.back().empty() && lines.back().back() == "\r") lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// A line as the plugin reads it: up to its first zero byte.
Line UpToZero(Line line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == std::string(1, '\0')) {
      line.resize(i);
      break;
    }
  }
  return line;
}

std::string Joined(const Line& line, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  std::string text;
  for (std::size_t i = from; i < line.size() && i < to; ++i) text += line[i];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool select = input.ConsumeBool();
  const int cursor_choice = input.ConsumeIntegral<uint16_t>();
  const int start_choice = input.ConsumeIntegral<uint16_t>();
  const int end_choice = input.ConsumeIntegralInRange(-1, 600);
  const std::string content = input.ConsumeRemainingBytesAsString();

  std::size_t lacking = 0;
  EditorDocument document = EditorDocument::FromContent(content, &lacking);
  std::size_t expected_lacking = 0;
  const std::vector<Line> lines = ExpectedLines(content, &expected_lacking);
  FUZZ_CHECK(lacking == expected_lacking);
  FUZZ_CHECK(document.LineCount() == static_cast<int>(lines.size()));

  const int cursor = cursor_choice % document.LineCount();
  const int length = static_cast<int>(lines[static_cast<std::size_t>(cursor)].size());
  int start = -1, end = -1;
  if (select) {
    start = start_choice % (length + 2);  // one past the end of the line too, which is refused
    end = end_choice;
  }
  const bool fits = start == -1 || (start <= length && (end == -1 || (end >= start && end <= length)));
  FUZZ_CHECK(document.Place(cursor, start, end).has_value() != fits);
  if (!fits) {
    FUZZ_CHECK(!document.Place(cursor, -1, -1).has_value());
    start = end = -1;
  }

  g_document = &document;
  velqo::Startup = StartupInfo{};
  velqo::Startup.EditorControl = EditorControl;
  const std::string captured = Cp866ToUtf8(velqo::CaptureEditorText());

  std::string expected;
  if (start == -1) {
    for (const Line& line : lines) expected += Joined(UpToZero(line));
  } else {
    const Line line = UpToZero(lines[static_cast<std::size_t>(cursor)]);
    if (end != -1 && static_cast<std::size_t>(start) < line.size() && end > start) {
      expected = Joined(line, static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }
  }
  FUZZ_CHECK(captured == expected);
  return 0;
}
