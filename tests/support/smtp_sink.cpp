/*
 * Runs a mail server as a child process for one test and reads back what it stored. The
 * constructor spawns the script with pipes on its standard input and output and takes the port
 * from the first line it prints. The input pipe then stays open until the destructor closes it,
 * signals the child and reaps it. Mail arrives as numbered files in the temporary folder, which
 * Messages() reads afresh at each call.
 */
#include "support/smtp_sink.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>

extern char** environ;

namespace velqo::testing {
namespace {

constexpr int kStartupLimitMs = 10000;

// Reads one line from `fd`, giving up after `limit_ms` in all.
std::string ReadLineWithin(int fd, int limit_ms) {
  std::string line;
  const int kSlice = 100;
  for (int waited = 0; waited < limit_ms; waited += kSlice) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kSlice) <= 0) continue;
    char c;
    while (read(fd, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;  // end of output: the server died
  }
  // Silence up to the limit gives an empty text, which atoi in the constructor turns into port 0.
  return line;
}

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
  // "A: b\r\n\r\nHi" has the gap at 4, so the body starts at 8 and is "Hi".
  const std::size_t end = data.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : data.substr(end + 4);
}

SmtpSink::SmtpSink() {
  std::string script = std::string(VELQO_SOURCE_DIR) + "/tests/support/smtp_sink.py";
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
    ADD_FAILURE() << "no pipes for the mail server";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The child must not keep the write end of its own input, or it would not see that input close.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string python = "/usr/bin/python3";
  std::string folder = folder_.path();
  char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
  const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With the parent's copy closed, a child that dies ends the output, and the wait stops early
  // instead of running to the limit.
  close(out_pipe[1]);
  to_sink_ = in_pipe[1];
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling some
    // other process.
    pid_ = -1;
    close(out_pipe[0]);
    ADD_FAILURE() << "cannot start " << python << " " << script;
    return;
  }
  const std::string line = ReadLineWithin(out_pipe[0], kStartupLimitMs);
  close(out_pipe[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    port_ = 0;
    ADD_FAILURE() << "the mail server did not come up (is python3-aiosmtpd installed?)";
  }
}

SmtpSink::~SmtpSink() {
  if (to_sink_ >= 0) close(to_sink_);  // the server stops when its input closes
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // The child is reaped before the member folder_ is destroyed, so the server has ended when its
    // folder is removed.
    waitpid(pid_, &status, 0);
  }
}

std::vector<StoredMail> SmtpSink::Messages() const {
  std::vector<StoredMail> mails;
  // Numbers start at 001 and the first missing envelope ends the list, so a gap would hide the
  // mails after it.
  for (int n = 1;; ++n) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "%03d", n);
    const std::string envelope_path = folder_.File(std::string(stem) + ".envelope");
    if (!FileExists(envelope_path)) break;
    std::istringstream envelope(ReadFile(envelope_path));
    StoredMail mail;
    std::string recipients;
    std::getline(envelope, mail.helo);
    std::getline(envelope, mail.mail_from);
    std::getline(envelope, recipients);
    mail.recipients = SplitBlanks(recipients);
    mail.data = ReadFile(folder_.File(std::string(stem) + ".eml"));
    mails.push_back(std::move(mail));
  }
  return mails;
}

}  // namespace velqo::testing
