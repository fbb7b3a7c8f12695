// A run that nobody watches (or that an answers file drives) and gets
// SIGTERM, SIGINT or SIGHUP (a time-out of cron or systemd, Ctrl-C, a closed
// terminal) ends the step under way and the send as at Esc, so that every
// page of it has its result in the outbox and on the error output, then
// ends with 128 and the signal's number. A second such signal ends the
// program at once; what the outbox holds is right either way.
#pragma once

namespace velqo::host {

// From now on those signals call `stop` (the module's VelqoStop; none: the
// program ends at once, as by default).
void CatchStopSignals(void (*stop)());

// The signal that asked the run to stop; 0 when none came.
int StopSignal();

}  // namespace velqo::host
