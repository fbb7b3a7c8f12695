#include "support/pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace velqo::testing {
namespace {

// Bytes that no test writes to the line themselves.
constexpr char kMark[] = "\x1b<end of line test>\x1b";

}  // namespace

std::string DevicesFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder = std::string(config != nullptr ? config : "") + "/velqo/devices/";
  std::filesystem::create_directories(folder);
  return folder;
}

PtyPort::PtyPort() {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return;
  }
  slave_path_ = name;
  // Keeps both descriptors from leaking into programs started with exec, which could hold the line
  // open after the test.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPort::~PtyPort() {
  if (!link_.empty()) std::filesystem::remove(link_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPort::LinkAs(int number) {
  if (!link_.empty()) std::filesystem::remove(link_);
  link_ = DevicesFolder() + "com" + std::to_string(number);
  // Creating a symlink fails if the name exists, so a leftover from another run goes first. Only
  // the link is removed, not the device it points to.
  std::filesystem::remove(link_);
  std::filesystem::create_symlink(slave_path_, link_);
}

termios PtyPort::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

std::string PtyPort::Drain() {
  const std::string mark = kMark;
  // The mark goes out through the test's own descriptor of the slave, behind
  // everything the plugin wrote; it holds no character that output
  // post-processing would change.
  if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
    ADD_FAILURE() << "cannot write the end mark";
    return {};
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Testing the tail of everything read so far finds the mark even when it arrives split over
  // several reads. If the plugin wrote 5 bytes, the loop ends at 25, and cutting the 20-byte mark
  // leaves those 5.
  while (line.size() < mark.size() || line.compare(line.size() - mark.size(), mark.size(), mark) != 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ADD_FAILURE() << "the end mark did not arrive; read so far: " << line;
      return line;
    }
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  line.resize(line.size() - mark.size());
  return line;
}

void PtyPort::Send(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot send to the line";
  }
}

void PtyPort::CloseFarEnd() {
  // The test's own slave descriptor goes too: while any is open besides the
  // plugin's, the line would stay up.
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
}

}  // namespace velqo::testing
