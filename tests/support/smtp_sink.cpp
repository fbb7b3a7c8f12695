#include "support/smtp_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace velqo::testing {
namespace {

constexpr int kStartupLimitMs = 10000;

std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string StoredMail::Body() const {
  // The header part ends at the first empty line, which may be the very first.
  if (data.rfind("\r\n", 0) == 0) return data.substr(2);
  const std::size_t end = data.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : data.substr(end + 4);
}

SmtpSink::SmtpSink() : process_("smtp_sink.py", {folder_.path()}) {
  if (!process_.started()) return;
  port_ = std::atoi(process_.FirstLine(kStartupLimitMs).c_str());
  if (port_ <= 0) {
    port_ = 0;
    ADD_FAILURE() << "the mail server did not come up (is python3-aiosmtpd installed?)";
  }
}

std::vector<StoredMail> SmtpSink::Messages() const {
  std::vector<StoredMail> mails;
  for (int n = 1;; ++n) {
    const std::string envelope_path = folder_.Numbered(n, ".envelope");
    if (!FileExists(envelope_path)) break;
    std::istringstream envelope(ReadFile(envelope_path));
    StoredMail mail;
    std::string recipients;
    std::getline(envelope, mail.helo);
    std::getline(envelope, mail.mail_from);
    std::getline(envelope, recipients);
    mail.recipients = SplitBlanks(recipients);
    mail.data = ReadFile(folder_.Numbered(n, ".eml"));
    mails.push_back(std::move(mail));
  }
  return mails;
}

}  // namespace velqo::testing
