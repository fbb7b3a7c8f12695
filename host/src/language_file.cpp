/*
 * Finds the plugin's texts for a language and reads them into memory. A search lists the folder,
 * keeps the names with the right ending, sorts them, and opens each to compare the language on its
 * first line; the first match that also parses is the one used. Parsing goes line by line over the
 * whole content, and a text's number is its place among the quoted lines.
 */
#include "language_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velqo::host {
namespace {

std::string LowerAscii(std::string text) {
  // Bytes outside A to Z pass unchanged, so CP866 letters are compared exactly and the process
  // locale plays no part.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

constexpr const char kLanguageLine[] = ".Language=";

// The language that a file's first line names (its line end's "\r" dropped),
// or nothing when the line is no ".Language=" line.
std::optional<std::string> NamedLanguage(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind(kLanguageLine, 0) != 0) return std::nullopt;
  // sizeof counts the closing zero byte too: 11 less 1 skips the 10 characters of the prefix.
  const std::string rest = line.substr(sizeof kLanguageLine - 1);
  // "English,Englisch" gives "English"; with no comma, find returns npos and the whole rest is the
  // name.
  return rest.substr(0, rest.find(','));
}

}  // namespace

std::optional<LanguageFile> ParseLanguageFile(const std::string& content, const std::string& path) {
  LanguageFile file;
  file.path = path;
  bool named = false;
  for (std::size_t from = 0; from < content.size();) {
    // A last line without "\n" ends at the content's size; from then passes the size and the loop
    // stops.
    const std::size_t newline = std::min(content.find('\n', from), content.size());
    std::string line = content.substr(from, newline - from);
    from = newline + 1;
    if (!named) {
      std::optional<std::string> language = NamedLanguage(line);
      if (!language) return std::nullopt;
      file.language = std::move(*language);
      named = true;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    // A skipped line takes no number, while a line holding just "" adds an empty text and so keeps
    // the numbers after it right.
    if (open == std::string::npos || close == open) continue;  // blank lines and comments
    file.texts.push_back(line.substr(open + 1, close - open - 1));
  }
  if (!named) return std::nullopt;
  return file;
}

std::optional<LanguageFile> ReadLanguageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return ParseLanguageFile(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), path);
}

std::vector<std::string> FilesForLanguage(const std::string& dir, const std::string& extension,
                                          const std::string& language) {
  // With an error code given, a folder that cannot be opened yields no entries instead of an
  // exception.
  std::error_code error;
  std::vector<std::string> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > extension.size() &&
        LowerAscii(name.substr(name.size() - extension.size())) == LowerAscii(extension)) {
      candidates.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting makes the same file win on every run.
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> found;
  for (const std::string& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    const std::optional<std::string> named = NamedLanguage(first);
    if (named && LowerAscii(*named) == LowerAscii(language)) found.push_back(path);
  }
  return found;
}

std::optional<LanguageFile> FindLanguageFile(const std::string& dir, const std::string& language) {
  for (const std::string& path : FilesForLanguage(dir, ".lng", language)) {
    std::optional<LanguageFile> file = ReadLanguageFile(path);
    if (file) return file;
  }
  return std::nullopt;
}

std::string LanguageFromLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset; the first one with a value decides, so LC_ALL=C
    // gives "en" even beside LANG=ru_RU.
    if (value == nullptr || *value == '\0') continue;
    return LowerAscii(std::string(value).substr(0, 2)) == "ru" ? "ru" : "en";
  }
  return "en";
}

std::string LanguageName(const std::string& code) { return code == "ru" ? "Russian" : "English"; }

}  // namespace velqo::host
