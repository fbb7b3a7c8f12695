// The words of a one-line command and the options they give: any text splits
// without harm; the words, each quoted as the terminal host quotes them and
// joined, split back to themselves; and the options of a route read the same
// from both, within what a field holds (a WCTP DTD version among the three).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/command_options.h"
#include "command_line/command_words.h"
#include "fuzz_check.h"
#include "smtp/smtp_command.h"
#include "snpp/snpp_command.h"
#include "tap/tap_command.h"
#include "wctp/wctp_command.h"

namespace {

constexpr std::size_t kMaxText = 511;

template <typename Fields>
void CheckOptions(const std::vector<velqo::OptionRow<Fields>>& rows, const std::vector<std::string>& words,
                  const std::vector<std::string>& again) {
  const velqo::OptionParser<Fields> parser(rows, kMaxText);
  const velqo::ParsedOptions<Fields> parsed = parser.Parse(words, Fields{});
  const velqo::ParsedOptions<Fields> reparsed = parser.Parse(again, Fields{});
  FUZZ_CHECK(parsed.given == reparsed.given);
  FUZZ_CHECK(parsed.message == reparsed.message);
  FUZZ_CHECK(parsed.help == reparsed.help);
  FUZZ_CHECK(parsed.problem.has_value() == reparsed.problem.has_value());
  FUZZ_CHECK(parsed.given.size() == rows.size());
  if (parsed.problem || parsed.help) return;
  FUZZ_CHECK(parsed.message.size() <= kMaxText);
  FUZZ_CHECK(!parsed.editor_text || parsed.message.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!parsed.given[i]) continue;
    if (const auto* text = std::get_if<std::string Fields::*>(&rows[i].member)) {
      FUZZ_CHECK((parsed.fields.**text).size() <= kMaxText);
      if (rows[i].kind == velqo::OptionKind::kNumberText) FUZZ_CHECK(velqo::ReadWholeNumber(parsed.fields.**text));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const velqo::CommandWords split = velqo::SplitCommandWords(text);
  if (split.unclosed_quote) return 0;
  std::string joined;
  for (const std::string& word : split.words) {
    FUZZ_CHECK(word.find('\r') == std::string::npos && word.find('\n') == std::string::npos);
    joined += (joined.empty() ? "" : " ") + velqo::QuotedWord(word);
  }
  const velqo::CommandWords again = velqo::SplitCommandWords(joined);
  FUZZ_CHECK(!again.unclosed_quote);
  FUZZ_CHECK(again.words == split.words);
  CheckOptions(velqo::SnppOptions(), split.words, again.words);
  CheckOptions(velqo::SmtpOptions(), split.words, again.words);
  CheckOptions(velqo::TapOptions(), split.words, again.words);
  CheckOptions(velqo::WctpOptions(), split.words, again.words);
  // A DTD version chosen in one line is one of the three that a document names.
  const velqo::OptionParser<velqo::WctpFields> wctp(velqo::WctpOptions(), kMaxText);
  const int version = wctp.Parse(split.words, velqo::WctpFields{}).fields.version;
  FUZZ_CHECK(version >= static_cast<int>(velqo::WctpVersion::k1r1) &&
             version <= static_cast<int>(velqo::WctpVersion::k1r3));
  return 0;
}
