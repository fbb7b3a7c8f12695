// The POSIX serial port against a real pseudo-terminal behind a comN link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/serial_posix.h"
#include "support/pty_port.h"
#include "support/temp_dir.h"

namespace velqo::testing {
namespace {

using platform::posix::SerialDevicePath;
using platform::posix::TtyPorts;
constexpr platform::PortAccess kWriteOnly = platform::PortAccess::kWriteOnly;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A second descriptor of the slave, as another program would hold it.
int OpenOther(const PtyPort& pty) { return open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

TEST(SerialPathTest, ComNIsItsLinkElseTheMatchingTtyS) {
  // Only names are looked at here: the machine's own serial ports are never opened.
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(12), "/dev/ttyS11");
  EXPECT_EQ(SerialDevicePath(0), "");
  EXPECT_EQ(SerialDevicePath(-3), "");

  PtyPort pty;
  pty.LinkAs(12);
  EXPECT_EQ(SerialDevicePath(12), DevicesFolder() + "com12");
  EXPECT_EQ(SerialDevicePath(2), "/dev/ttyS1");
}

TEST(SerialPathTest, WithoutXdgConfigHomeTheLinksLiveInTheHomeConfig) {
  TempDir home;
  const std::string devices = home.Make(".config/velqo/devices");
  std::filesystem::create_symlink("/nowhere", devices + "/com3");
  const ScopedEnv set_home("HOME", home.path().c_str());
  {
    const ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SerialDevicePath(3), devices + "/com3");
  }
  {
    const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");  // ignored, as a relative path
    EXPECT_EQ(SerialDevicePath(3), devices + "/com3");
  }
}

TEST(SerialPathTest, TheDevicesFolderFollowsTheSettingsFolderWhateverTheEnvironment) {
  TempDir home;
  const struct {
    const char* home;    // null: unset
    const char* config;  // null: unset
  } cases[] = {
      {home.path().c_str(), nullptr},
      {home.path().c_str(), ""},
      {home.path().c_str(), "relative/config"},
      {home.path().c_str(), "/abs/config/"},
      {"relhome", nullptr},  // the settings go to the account's own home, and so do the links
      {"relhome", "/abs/config"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " / " + (c.config ? c.config : "(unset)"));
    const ScopedEnv set_home("HOME", c.home);
    const ScopedEnv set_config("XDG_CONFIG_HOME", c.config);
    const std::string config = platform::posix::ConfigFolderPath();
    ASSERT_FALSE(config.empty());  // the account's own home when HOME is not absolute
    EXPECT_EQ(platform::posix::DevicesFolderPath(), config + "/devices/");
  }
}

TEST(SerialPortTest, OpensWithoutPostProcessingAndGivesTheLineBackOnClose) {
  PtyPort pty;
  pty.LinkAs(4);
  const termios before = pty.Settings();
  ASSERT_NE(before.c_oflag & OPOST, 0u) << "a new pty post-processes its output";

  TtyPorts ports;
  auto port = ports.Open(4, kWriteOnly);
  ASSERT_NE(port, nullptr);
  const termios open = pty.Settings();
  EXPECT_EQ(open.c_oflag & OPOST, 0u);
  // Speed, parity, flow control and the rest stay as the system has them.
  EXPECT_EQ(open.c_cflag, before.c_cflag);
  EXPECT_EQ(open.c_iflag, before.c_iflag);
  EXPECT_EQ(open.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&open), cfgetospeed(&before));

  const std::string bytes = "ATZ\r\n\n\tx\r";
  std::size_t written = 0;
  EXPECT_TRUE(port->Write(bytes.data(), bytes.size(), &written));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(pty.Drain(), bytes);

  port->Close();
  EXPECT_EQ(pty.Settings().c_oflag, before.c_oflag);
  EXPECT_FALSE(port->Write("A", 1, &written));
  EXPECT_EQ(written, 0u);
}

TEST(SerialPortTest, APortThatAnotherProgramHoldsIsRefused) {
  PtyPort pty;
  pty.LinkAs(6);
  TtyPorts ports;

  {  // we hold it: a second open is refused, and the port is free again once closed
    auto first = ports.Open(6, kWriteOnly);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ports.Open(6, kWriteOnly), nullptr);
    first.reset();  // closed by its destructor
    auto again = ports.Open(6, kWriteOnly);
    EXPECT_NE(again, nullptr);
  }
  {  // another program holds a lock on it
    const int other = OpenOther(pty);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ports.Open(6, kWriteOnly), nullptr);
    close(other);
    EXPECT_NE(ports.Open(6, kWriteOnly), nullptr);
  }
  {  // another program made it exclusive (refused even for root, who may open it)
    const int other = OpenOther(pty);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
    EXPECT_EQ(ports.Open(6, kWriteOnly), nullptr);
    ioctl(other, TIOCNXCL);
    close(other);
    EXPECT_NE(ports.Open(6, kWriteOnly), nullptr);
  }
  // Our own exclusivity does not outlive our use of the port.
  const int other = OpenOther(pty);
  ASSERT_GE(other, 0);
  int exclusive = 1;
  ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  close(other);
}

TEST(SerialPortTest, WhatIsNoTerminalIsRefused) {
  TempDir files;
  const std::string folder = DevicesFolder();
  WriteFile(files.File("plain"), "");
  std::filesystem::create_symlink(files.File("plain"), folder + "com8");
  std::filesystem::create_symlink(files.File("missing"), folder + "com9");
  TtyPorts ports;
  EXPECT_EQ(ports.Open(8, kWriteOnly), nullptr);
  EXPECT_EQ(ports.Open(9, kWriteOnly), nullptr);
  EXPECT_EQ(ReadFile(files.File("plain")), "");
  EXPECT_EQ(ports.Open(0, kWriteOnly), nullptr);
  EXPECT_EQ(ports.Open(-1, kWriteOnly), nullptr);
  std::filesystem::remove(folder + "com8");
  std::filesystem::remove(folder + "com9");
}

TEST(SerialPortTest, AWriteThatTheLineDoesNotTakeGivesUp) {
  PtyPort pty;
  pty.LinkAs(10);
  TtyPorts ports(50);  // a short stall bound; nothing reads the master side
  auto port = ports.Open(10, kWriteOnly);
  ASSERT_NE(port, nullptr);
  const std::string flood(4 << 20, 'A');
  std::size_t written = 0;
  EXPECT_FALSE(port->Write(flood.data(), flood.size(), &written));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, flood.size());
}

}  // namespace
}  // namespace velqo::testing
