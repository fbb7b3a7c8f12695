// Waits on descriptors that a request to stop (platform::RequestStop, from a
// signal handler) ends at once: they wait in short slices and look at the
// request between them, so that a signal that came just before a wait began
// still ends it soon.
#pragma once

#include <poll.h>

namespace velqo::platform::posix {

// poll() for up to `ms`, going on after a signal with the time that is left.
// What poll gives; 0 when the time passed or a stop was asked for.
int StoppablePoll(pollfd* fds, nfds_t count, int ms);

}  // namespace velqo::platform::posix
