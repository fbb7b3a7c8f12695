// The plugin's language files: beside the module, named anything ending in
// ".lng"; the first line says ".Language=Name,Description", then each line
// holds one text in double quotes, in the order of the text numbers.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velqo::host {

struct LanguageFile {
  std::string path;
  std::string language;            // the name after ".Language=", e.g. "English"
  std::vector<std::string> texts;  // CP866 bytes, in number order
};

// The texts of a language file's content; empty when its first line is no
// ".Language=" line. Lines end at "\n", one "\r" before it dropped; a text is
// what stands between the first and the last double quote of its line.
std::optional<LanguageFile> ParseLanguageFile(const std::string& content, const std::string& path);
// Reads one language file; empty when it cannot be read or has no ".Language=" line.
std::optional<LanguageFile> ReadLanguageFile(const std::string& path);

// The language file in `dir` whose language is `language` (compared without
// regard to ASCII case).
std::optional<LanguageFile> FindLanguageFile(const std::string& dir, const std::string& language);

// The files in `dir` ending in `extension` (".lng", ".hlf"; ASCII case
// ignored) whose first line names `language`, in name order.
std::vector<std::string> FilesForLanguage(const std::string& dir, const std::string& extension,
                                          const std::string& language);

// "en" or "ru" from the locale variables: LC_ALL, else LC_MESSAGES, else LANG;
// a value starting with "ru" means Russian.
std::string LanguageFromLocale();
// The name in the language files of a language code ("en" English, "ru" Russian).
std::string LanguageName(const std::string& code);

}  // namespace velqo::host
