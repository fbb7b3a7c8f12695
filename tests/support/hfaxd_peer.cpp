/*
 * Starts a fax server through a helper script and reads the page jobs it queues straight from the
 * files of its spool. The constructor turns the options into script arguments and takes one line
 * of answer: either a reason to skip, or the port and the spool folder. QueuedPages then lists the
 * job files under that folder and parses each with ReadJob, so every call shows the queue as it is
 * at that moment.
 */
#include "support/hfaxd_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"

namespace velqo::testing {
namespace {

// The script gives faxq and each of its tries at a port ten seconds.
constexpr int kStartupLimitMs = 45000;

std::vector<std::string> Arguments(const HfaxdOptions& options) {
  std::vector<std::string> arguments;
  if (options.scheduler) arguments.push_back("--scheduler");
  for (const auto& [name, password] : options.users) {
    arguments.push_back("--user");
    arguments.push_back(name + ":" + password);
  }
  return arguments;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// A queued job file: lines of "name:value"; a page is "page:FLAGS::PIN" and
// the message "data:FLAGS::FILE" with FILE relative to the spool.
QueuedPage ReadJob(const std::string& spool, const std::string& job) {
  QueuedPage page;
  page.job = job;
  std::istringstream lines(ReadFile(spool + "/sendq/" + job));
  for (std::string line; std::getline(lines, line);) {
    // The value starts after the first "::": in "page:0::1234" that is found at 6, so the PIN is
    // the text from 8 on, "1234".
    const std::size_t pin = line.find("::");
    if (StartsWith(line, "state:")) {
      page.state = std::atoi(line.c_str() + 6);
    } else if (StartsWith(line, "number:")) {
      page.provider = line.substr(7);
    } else if (StartsWith(line, "page:") && pin != std::string::npos) {
      page.pins.push_back(line.substr(pin + 2));
    } else if (StartsWith(line, "data:") && pin != std::string::npos) {
      page.text = ReadFile(spool + "/" + line.substr(pin + 2));
    }
  }
  return page;
}

}  // namespace

HfaxdPeer::HfaxdPeer(const HfaxdOptions& options) : process_("hfaxd_peer.py", Arguments(options)) {
  if (!process_.started()) return;
  const std::string line = process_.FirstLine(kStartupLimitMs);
  if (StartsWith(line, "skip: ")) {
    skip_reason_ = "no real hfaxd here: " + line.substr(6);
    return;
  }
  std::istringstream words(line);
  words >> port_ >> spool_;
  // A line of another form, or an empty one after a timeout, leaves the port at 0 or the spool
  // empty, and the test fails here.
  if (port_ <= 0 || spool_.empty()) {
    port_ = 0;
    ADD_FAILURE() << "hfaxd did not come up: " << (line.empty() ? "no answer from hfaxd_peer.py" : line);
  }
}

std::vector<QueuedPage> HfaxdPeer::QueuedPages() const {
  std::vector<std::string> jobs;
  std::error_code error;
  // With the error code given, a queue folder that cannot be opened yields no entries instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(spool_ + "/sendq", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 1 && name[0] == 'q' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
      jobs.push_back(name);
    }
  }
  // By number, since as text "q10" would come before "q9".
  std::sort(jobs.begin(), jobs.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str() + 1) < std::atoi(b.c_str() + 1);
  });
  std::vector<QueuedPage> pages;
  for (const std::string& job : jobs) pages.push_back(ReadJob(spool_, job));
  return pages;
}

}  // namespace velqo::testing
