// Reading a language file: the texts in MsgId order, as bytes. Header-only,
// so that the test host of the Windows build (cross-built, without the rest
// of the test support) reads the files the same way.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace velqo::testing {

inline std::vector<std::string> ReadLanguageTexts(const std::string& path) {
  std::vector<std::string> texts;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (line.rfind(".Language=", 0) == 0 || open == std::string::npos || close == open) continue;
    texts.push_back(line.substr(open + 1, close - open - 1));
  }
  return texts;
}

}  // namespace velqo::testing
