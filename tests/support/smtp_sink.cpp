/*
 * Starts the Python mail server and reads back the messages it leaves on disk. The server's first
 * output line is its port, and each message is a set of files sharing a number, which StoredMails
 * turns into StoredMail values. Messages() reads the folder anew at each call.
 */
#include "support/smtp_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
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
  // For "A: b\r\n\r\nhi" the blank line is found at 4, and the body starts at 8, past both line
  // ends.
  const std::size_t end = data.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : data.substr(end + 4);
}

SmtpSink::SmtpSink() : process_("smtp_sink.py", {folder_.path()}) {
  if (!process_.started()) return;
  // atoi gives 0 for an empty or non-numeric line, so a server that printed no port takes the
  // failure branch.
  port_ = std::atoi(process_.FirstLine(kStartupLimitMs).c_str());
  if (port_ <= 0) {
    port_ = 0;
    ADD_FAILURE() << "the mail server did not come up (is python3-aiosmtpd installed?)";
  }
}

std::vector<StoredMail> StoredMails(const std::string& folder) {
  std::vector<StoredMail> mails;
  for (int n = 1;; ++n) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "/%03d", n);
    const std::string path = folder + stem;
    // Numbering starts at 001 and the first missing envelope ends the list.
    if (!FileExists(path + ".envelope")) break;
    std::istringstream envelope(ReadFile(path + ".envelope"));
    StoredMail mail;
    std::string recipients;
    std::getline(envelope, mail.helo);
    std::getline(envelope, mail.mail_from);
    std::getline(envelope, recipients);
    mail.recipients = SplitBlanks(recipients);
    mail.data = ReadFile(path + ".eml");
    // Without a session file the parameters and login stay empty and secured stays false.
    if (FileExists(path + ".session")) {
      std::istringstream session(ReadFile(path + ".session"));
      std::string secured;
      std::getline(session, mail.mail_parameters);
      std::getline(session, mail.login);
      std::getline(session, secured);
      mail.secured = secured == "tls";
    }
    mails.push_back(std::move(mail));
  }
  return mails;
}

std::vector<StoredMail> SmtpSink::Messages() const { return StoredMails(folder_.path()); }

}  // namespace velqo::testing
