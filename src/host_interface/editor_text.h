// The text of the editor the plugin was opened from, through the host's
// editor service.
#pragma once

#include <string>

namespace velqo {

// The selected text of the editor's cursor line, or else the whole text.
std::string CaptureEditorText();

}  // namespace velqo
