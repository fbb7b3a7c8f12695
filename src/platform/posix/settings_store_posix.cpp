#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the settings store lands: nothing can be stored.
class NoSettingsStore final : public Registry {
 public:
  std::unique_ptr<RegistryKey> CreateKey(const std::string&, RegAccess) override { return nullptr; }
};

}  // namespace

Registry& SettingsStore() {
  static NoSettingsStore store;
  return store;
}

}  // namespace velqo::platform::posix
