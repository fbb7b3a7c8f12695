// A pseudo-terminal that stands in for a serial port: its slave side is what
// the plugin opens (through the link comN in the devices folder), and the
// test reads what went out on the line from the master side.
#pragma once

#include <termios.h>

#include <string>

namespace velqo::testing {

class PtyPort {
 public:
  // A fresh pty with the system's default line settings (output
  // post-processing on, as on any new terminal).
  PtyPort();
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Makes the pty COMn: the link comN in $XDG_CONFIG_HOME/velqo/devices/.
  // The link goes with the object, or with the next call.
  void LinkAs(int number);

  const std::string& slave_path() const { return slave_path_; }
  // The slave side, held open by the test for the pty's whole life.
  int slave() const { return slave_; }
  // The far end of the line, for a test that plays what is there itself.
  int master() const { return master_; }
  // The line settings of the slave side now.
  termios Settings() const;

  // Every byte written to the line since the last call. Ends once a mark that
  // the test sends after the plugin's bytes has arrived (at most two seconds).
  std::string Drain();

  // Bytes sent from the far end of the line, for the plugin to read.
  void Send(const std::string& bytes);
  // The far end goes away: the line is gone for the side the plugin holds.
  void CloseFarEnd();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string link_;
};

// $XDG_CONFIG_HOME/velqo/devices/, created when missing.
std::string DevicesFolder();

}  // namespace velqo::testing
