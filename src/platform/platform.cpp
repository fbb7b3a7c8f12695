/*
 * Keeps the table of services that callers reach through Current, and beside it the flag that asks
 * a run to stop. The table is filled on the first call of Current, or before that by Replace or
 * RestoreDefault; all three mark it filled, so an early replacement is not overwritten. The table
 * has no lock, so replacing must not overlap with use; the flag is atomic and independent of it.
 */
#include "platform/platform.h"

#include <atomic>

namespace velqo::platform {
namespace {

Platform g_current;
bool g_initialised = false;
// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

template <typename T>
void Take(T*& slot, T* replacement, T* fallback) {
  slot = replacement != nullptr ? replacement : fallback;
}

}  // namespace

bool UsableFileName(const std::string& name) {
  // With no slash and no leading dot allowed, "..", "a/b" and "" all fail, so a passing name
  // cannot lead out of its folder.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// ".abc" passes; "." and "..abc" do not.
bool UsableOwnFileName(const std::string& name) { return name.size() > 1 && name[0] == '.' && UsableFileName(name.substr(1)); }

Platform& Current() {
  if (!g_initialised) {
    g_current = DefaultPlatform();
    g_initialised = true;
  }
  return g_current;
}

void Replace(const Platform& services) {
  // Null members go back to the default, not to what an earlier Replace set, so successive calls
  // do not add up.
  const Platform& base = DefaultPlatform();
  Take(g_current.console, services.console, base.console);
  Take(g_current.clock, services.clock, base.clock);
  Take(g_current.files, services.files, base.files);
  Take(g_current.registry, services.registry, base.registry);
  Take(g_current.protection, services.protection, base.protection);
  Take(g_current.remote_access, services.remote_access, base.remote_access);
  Take(g_current.pinger, services.pinger, base.pinger);
  Take(g_current.network, services.network, base.network);
  Take(g_current.serial_ports, services.serial_ports, base.serial_ports);
  Take(g_current.timer, services.timer, base.timer);
  Take(g_current.http, services.http, base.http);
  Take(g_current.xml, services.xml, base.xml);
  Take(g_current.folders, services.folders, base.folders);
  g_initialised = true;
}

void RestoreDefault() {
  g_current = DefaultPlatform();
  g_initialised = true;
}

void RequestStop(bool stop) { g_stop.store(stop, std::memory_order_relaxed); }

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }

}  // namespace velqo::platform
