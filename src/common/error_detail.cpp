#include "common/error_detail.h"

#include "plugin/msg_ids.h"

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

// The Windows host opens the configuration from its own menu; our terminal
// host on Linux with velqo --configure.
std::string DialUpDetail() {
#if defined(_WIN32)
  return GetText(MDetailDialUpConfiguration);
#else
  return GetText(MDetailDialUp);
#endif
}

}  // namespace velqo
