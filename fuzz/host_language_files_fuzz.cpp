// The terminal host's readers of the plugin's language (.lng) and help
// (.hlf) files, over any bytes. A language file is named by its first line
// or refused; each text is one line's part between its first and last
// quote. Help topics run from their "@Name" line to the next; no shown line
// holds a line break or grows, and no topic ends in empty lines. The file
// found on disk by its language reads as its content does.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "help_file.h"
#include "language_file.h"

namespace {

using namespace velqo::host;

void CheckLanguage(const std::string& content) {
  const std::optional<LanguageFile> file = ParseLanguageFile(content, "x.lng");
  const std::string first = content.substr(0, content.find('\n'));
  FUZZ_CHECK(file.has_value() == (first.rfind(".Language=", 0) == 0));
  if (!file) return;
  FUZZ_CHECK(file->language.find(',') == std::string::npos && file->language.find('\n') == std::string::npos);
  std::size_t lines = 0;
  for (char c : content) lines += c == '\n';
  FUZZ_CHECK(file->texts.size() <= lines);
  std::size_t at = 0;
  for (const std::string& text : file->texts) {
    FUZZ_CHECK(text.find('\n') == std::string::npos);
    // Each text stands in the content, in order, after a quote.
    at = content.find("\"" + text, at);
    FUZZ_CHECK(at != std::string::npos);
    ++at;
  }

  // On disk, found by its language, the file reads the same.
  const std::string path = ScratchFolder() + "/fuzz.lng";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
  const std::optional<LanguageFile> found = FindLanguageFile(ScratchFolder(), file->language);
  if (file->language.find('\r') == std::string::npos) {
    FUZZ_CHECK(found.has_value() && found->texts == file->texts);
  }
  ::unlink(path.c_str());
}

void CheckHelp(const std::string& content) {
  const HelpFile help = HelpFile::FromContent(content);
  std::size_t from = 0;
  while (from <= content.size()) {
    const std::size_t end = std::min(content.find('\n', from), content.size());
    std::string line = content.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || line[0] != '@' || line[1] == '@') continue;
    const auto topic = help.Topic(line.substr(1));
    FUZZ_CHECK(topic.has_value());
    FUZZ_CHECK(topic->lines.empty() || !topic->lines.back().empty());
    for (const std::string& shown : topic->lines) FUZZ_CHECK(shown.find('\n') == std::string::npos);
    // Every link lies within the text of its line.
    for (const HelpLink& link : topic->links) {
      FUZZ_CHECK(link.line < topic->lines.size() && link.length > 0 && !link.topic.empty());
      FUZZ_CHECK(link.column + link.length <= topic->lines[link.line].size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  CheckLanguage(content);
  CheckHelp(content);
  // One line as a help topic shows it: markup goes, nothing is added.
  const std::string line = content.substr(0, content.find('\n'));
  const std::string shown = ShownHelpLine(line);
  FUZZ_CHECK(shown.size() <= line.size());
  if (line.find_first_of("#~$") == std::string::npos) FUZZ_CHECK(shown == line);
  return 0;
}
