/*
 * Gives a test its own folder for the life of a TempDir object, builds paths inside it, and offers
 * plain functions to read, write and probe files.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velqo::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velqo-test-XXXXXX";
  // mkdtemp creates the folder and overwrites the X's in place, so pattern holds the real name
  // only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Numbered(int n, const std::string& suffix) const {
  char stem[16];
  // Pads to at least three digits: 7 gives "007", 1000 gives "1000".
  std::snprintf(stem, sizeof stem, "%03d", n);
  return File(stem + suffix);
}

std::string TempDir::Make(const std::string& name) const {
  const std::string dir = File(name);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened yields an empty string, just as an empty file does.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace velqo::testing
