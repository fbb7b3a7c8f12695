#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the protection layer lands: nothing can be protected.
class NoProtection final : public DataProtection {
 public:
  std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>&) override { return std::nullopt; }
  std::optional<std::vector<uint8_t>> Unprotect(const std::vector<uint8_t>&) override { return std::nullopt; }
};

}  // namespace

DataProtection& Protection() {
  static NoProtection protection;
  return protection;
}

}  // namespace velqo::platform::posix
