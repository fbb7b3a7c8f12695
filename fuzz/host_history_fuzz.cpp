// The terminal host's history store under a run of additions of any texts
// and of list files damaged by hand: what is added comes back, newest first,
// once, with at most its limit kept; a line break in an entry is a blank; a
// damaged file reads as entries that are neither empty nor hold a line
// break; lists stay private to the user, and no file is left behind beside
// them.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "history_store.h"

namespace {

using velqo::host::HistoryStore;
using List = std::vector<std::string>;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
  }
  return names;
}

void Clear(const std::string& dir) {
  for (const std::string& name : FilesIn(dir)) ::unlink((dir + "/" + name).c_str());
}

void WriteRaw(const std::string& path, const std::string& content) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);
}

void CheckEntries(const List& entries) {
  FUZZ_CHECK(entries.size() <= HistoryStore::kMaxEntries);
  for (const std::string& entry : entries) {
    FUZZ_CHECK(!entry.empty());
    FUZZ_CHECK(entry.find('\n') == std::string::npos && entry.find('\r') == std::string::npos);
  }
}

const char* const kNames[] = {"id_history", "mess_history", "cut.history", "../escape", ".hidden", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string dir = ScratchFolder() + "/velqo";
  Clear(dir);
  HistoryStore store(dir);
  std::map<std::string, List> model;        // what each valid list must hold
  std::map<std::string, bool> stored_last;  // whether the store wrote the file last, not a hand

  for (int step = 0; step < 200 && input.remaining_bytes() > 0; ++step) {
    const std::string name = input.PickValueInArray(kNames);
    const bool valid = HistoryStore::ValidName(name);
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
      // The file edited by hand: whatever it holds reads as sound entries.
      const std::string content = input.ConsumeRandomLengthString(2048);
      if (!valid) continue;
      ::mkdir(dir.c_str(), 0700);
      WriteRaw(dir + "/" + name, content);
      stored_last[name] = false;
      model[name] = store.Entries(name);
      CheckEntries(model[name]);
    } else {
      std::string entry = input.ConsumeRandomLengthString(511);
      FUZZ_CHECK(store.Add(name, entry));
      if (!valid || entry.empty()) continue;
      stored_last[name] = true;
      std::replace(entry.begin(), entry.end(), '\n', ' ');
      std::replace(entry.begin(), entry.end(), '\r', ' ');
      List& list = model[name];
      list.erase(std::remove(list.begin(), list.end(), entry), list.end());
      list.insert(list.begin(), entry);
      if (list.size() > HistoryStore::kMaxEntries) list.resize(HistoryStore::kMaxEntries);
    }
    if (valid) FUZZ_CHECK(store.Entries(name) == model[name]);
  }
  for (const auto& [name, list] : model) FUZZ_CHECK(HistoryStore(dir).Entries(name) == list);

  // Only the lists are there, those the store wrote private to the user;
  // nothing left the folder.
  for (const std::string& name : FilesIn(dir)) {
    FUZZ_CHECK(model.count(name) == 1);
    struct stat info{};
    FUZZ_CHECK(::lstat((dir + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode));
    if (stored_last[name]) FUZZ_CHECK((info.st_mode & 0777) == 0600);
  }
  const std::vector<std::string> beside = FilesIn(dir + "/..");
  FUZZ_CHECK(beside.empty() || beside == std::vector<std::string>{"velqo"});
  return 0;
}
