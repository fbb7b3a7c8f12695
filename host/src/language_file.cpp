/*
 * Finds and reads the files beside the module that name their language on the first line.
 * FindLanguageFile takes the candidates from FilesForLanguage and returns the first that
 * ReadLanguageFile accepts. The language to ask for comes from the locale variables as a code,
 * which LanguageName turns into the name used in the files.
 */
#include "language_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velqo::host {
namespace {

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

constexpr const char kLanguageLine[] = ".Language=";

}  // namespace

std::optional<LanguageFile> ReadLanguageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  LanguageFile file;
  file.path = path;
  std::string line;
  bool named = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!named) {
      if (line.rfind(kLanguageLine, 0) != 0) return std::nullopt;
      // sizeof counts the terminating zero, hence the - 1. From ".Language=English,English" the
      // rest is "English,English", and the part before the comma is kept.
      const std::string rest = line.substr(sizeof kLanguageLine - 1);
      file.language = rest.substr(0, rest.find(','));
      named = true;
      continue;
    }
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close == open) continue;  // blank lines and comments
    // Everything between the first and the last quote is kept, inner quotes included. An empty
    // pair of quotes still takes a number, while a skipped line takes none, so adding or removing
    // a quoted line shifts the numbers after it.
    file.texts.push_back(line.substr(open + 1, close - open - 1));
  }
  if (!named) return std::nullopt;
  return file;
}

std::vector<std::string> FilesForLanguage(const std::string& dir, const std::string& extension,
                                          const std::string& language) {
  // With an error code, a folder that cannot be opened gives an empty list instead of an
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
  // A directory is listed in no fixed order; sorting makes the choice between two files of one
  // language repeatable.
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> found;
  for (const std::string& path : candidates) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (first.rfind(kLanguageLine, 0) != 0) continue;
    const std::string rest = first.substr(sizeof kLanguageLine - 1);
    if (LowerAscii(rest.substr(0, rest.find(','))) == LowerAscii(language)) found.push_back(path);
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
    if (value == nullptr || *value == '\0') continue;
    // The first variable that is set and not empty decides alone: "ru_RU.UTF-8" gives "ru", and
    // "C" gives "en" without a look at the next one.
    return LowerAscii(std::string(value).substr(0, 2)) == "ru" ? "ru" : "en";
  }
  return "en";
}

std::string LanguageName(const std::string& code) { return code == "ru" ? "Russian" : "English"; }

}  // namespace velqo::host
