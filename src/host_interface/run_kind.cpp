/*
 * Keeps one module-wide run kind; turning a word into a kind does not set it.
 */
#include "host_interface/run_kind.h"

namespace velqo {
namespace {

RunKind Kind = RunKind::kInteractive;

}  // namespace

RunKind CurrentRunKind() { return Kind; }

void SetRunKind(RunKind kind) { Kind = kind; }

// The match is exact and case-sensitive: "Answers" gives nullopt.
std::optional<RunKind> RunKindFromWord(std::string_view word) {
  if (word == "interactive") return RunKind::kInteractive;
  if (word == "answers") return RunKind::kAnswers;
  if (word == "unattended") return RunKind::kUnattended;
  return std::nullopt;
}

}  // namespace velqo
