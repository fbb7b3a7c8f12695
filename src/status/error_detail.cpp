#include "status/error_detail.h"

#include "host_interface/msg_ids.h"
#include "platform/platform.h"

namespace velqo {

std::string ServerDetail(const std::string& host, int port) {
  return std::string(GetText(MDetailServer)) + host + GetText(MDetailPort) + std::to_string(port);
}

std::string FieldDetail(int label_msg) {
  std::string label = GetText(label_msg);
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  return GetText(MDetailField) + label;
}

std::string DeviceDetail(const std::string& device) {
  return device.empty() ? std::string() : GetText(MDetailDevice) + device;
}

// Where a command opens the configuration (the terminal host's), the line
// names it; elsewhere the host's own configuration menu is the way.
std::string DialUpDetail() {
  const std::string command = platform::Current().registry->ConfigureCommand();
  return command.empty() ? std::string(GetText(MDetailDialUpConfiguration)) : GetText(MDetailDialUp) + command;
}

std::string TapPasswordDetail() {
  const std::string command = platform::Current().registry->ConfigureCommand();
  return command.empty() ? std::string(GetText(MDetailTapPasswordConfiguration))
                         : GetText(MDetailTapPassword) + command;
}

}  // namespace velqo
