/*
 * Switches the terminal on standard input to unbuffered, unechoed reading and keeps the attributes
 * it found, which a normal exit and four signals put back, all under one shared flag.
 */
#include "key_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace velqo::host {
namespace {

termios g_saved{};
bool g_entered = false;

}  // namespace

void LeaveOnSignal(int signal) {
  if (g_entered) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  _exit(128 + signal);
}

void EnterKeyMode() {
  if (g_entered || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  termios keys = g_saved;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // A read returns as soon as one byte is there, and until then waits without a time limit.
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return;
  g_entered = true;
  struct sigaction action{};
  action.sa_handler = LeaveOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
  std::atexit(LeaveKeyMode);
}

void LeaveKeyMode() {
  if (!g_entered) return;
  g_entered = false;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

}  // namespace velqo::host
