// The line that an error box shows under its text to say what or where: the
// server and port that did not answer, the field that holds no number, the
// device of a COM port, the way out of a dial-up that cannot be made.
#pragma once

#include <string>

namespace velqo {

// "Server: pager.example.net, port 444".
std::string ServerDetail(const std::string& host, int port);
// "Field: Timeout (ms)": the field's label, without the colon after it.
std::string FieldDetail(int label_msg);
// "Device: /dev/ttyS0"; empty when the port names no device.
std::string DeviceDetail(const std::string& device);
// That the dial-up check box can be cleared, or dial-up set up.
std::string DialUpDetail();
// That the TAP password is to be set, where a terminal refused the logon.
std::string TapPasswordDetail();

}  // namespace velqo
