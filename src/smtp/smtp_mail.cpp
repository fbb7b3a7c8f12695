#include "smtp/smtp_mail.h"

#include <string_view>

namespace velqo {

std::string HeloName(const std::string& host_name, const std::string& local_address) {
  if (host_name.find('.') != std::string::npos || local_address.empty()) return host_name;
  if (local_address.find(':') == std::string::npos) return "[" + local_address + "]";
  // An IPv4 peer reached over an IPv6 socket: the literal of the IPv4 address.
  constexpr std::string_view kMappedV4 = "::ffff:";
  if (local_address.rfind(kMappedV4, 0) == 0 && local_address.find('.') != std::string::npos) {
    return "[" + local_address.substr(kMappedV4.size()) + "]";
  }
  // A zone ("%eth0") names an interface of this machine only; it has no place in a literal.
  return "[IPv6:" + local_address.substr(0, local_address.find('%')) + "]";
}

std::string SmtpRecipient(int mode, const std::string& pager_id, const std::string& gateway) {
  if (mode == kModeGatewayAddress) return gateway;
  return pager_id + "@" + gateway;
}

std::string SmtpTextLine(const std::string& preamble, const std::string& text, const std::string& sign) {
  if (preamble.empty() && sign.empty()) return text;
  return preamble + " " + text + " " + sign;
}

std::string DotStuffed(const std::string& line) {
  // A line ".5 mg" goes out as "..5 mg", and the receiving server takes the first dot off again.
  if (!line.empty() && line.front() == '.') return "." + line;
  return line;
}

std::vector<std::string> SmtpDataLines(int mode, const std::string& pager_id, const std::string& text_line,
                                       const std::string& hold_until, const MailHeaders& headers) {
  std::vector<std::string> lines;
  if (mode == kModeGatewayAddress) lines = HeaderField("Subject", pager_id, headers.charset);
  for (std::string& line : MailHeaderLines(headers)) lines.push_back(std::move(line));
  // The empty line ends the header part; without it the body would be read as headers.
  lines.push_back("");
  if (mode == kModeTimeAndText) {
    if (!hold_until.empty()) lines.push_back("time = " + hold_until);
    lines.push_back("text = " + text_line);
  } else {
    lines.push_back(text_line);
  }
  for (std::string& line : lines) line = DotStuffed(line);
  lines.push_back(".");
  return lines;
}

}  // namespace velqo
