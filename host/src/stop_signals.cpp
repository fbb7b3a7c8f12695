#include "stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "key_mode.h"

namespace velqo::host {
namespace {

volatile sig_atomic_t g_signal = 0;
void (*g_stop)() = nullptr;

// Only what is safe in a signal handler.
void AskToStop(int signal) {
  if (g_signal != 0 || g_stop == nullptr) LeaveOnSignal(signal);
  g_signal = signal;
  g_stop();
}

}  // namespace

void CatchStopSignals(void (*stop)()) {
  g_stop = stop;
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait under way ends at once.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_signal; }

}  // namespace velqo::host
