// The one export of the Linux module beyond the host's four entry points:
// what the latest opening did, in the text of results/run_report.h, for our
// terminal host, whose exit status and outbox listing come from it. The
// Windows DLL keeps to the four entry points of its host.
#include <string>

#include "host_interface/host_records.h"
#include "plugin/open_plugin.h"
#include "results/run_report.h"

extern "C" {

// The text stays as it is until the next call.
VELQO_EXPORT const char* VelqoRunReport() {
  static std::string text;
  try {
    text = velqo::RunReportText(velqo::LastRunOutput());
  } catch (...) {
    text.clear();
  }
  return text.c_str();
}

}  // extern "C"
