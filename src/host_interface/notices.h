// What the plugin has to tell that is no box's to show: a log it will not
// write, say. Our terminal host on Linux hands the module a sink for it (the
// Linux module's export VelqoSetNotices), which writes each notice on its
// error output; a host that hands none (the Windows host) gets none.
#pragma once

#include <string>

namespace velqo {

using NoticeSink = void (*)(const char* text);

// The sink from now on; null: none.
void SetNoticeSink(NoticeSink sink);

// Tells `text` through the sink, once for as long as the module is loaded:
// the same notice again is not repeated.
void NoticeOnce(const std::string& text);

}  // namespace velqo
