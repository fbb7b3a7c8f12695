#include "common/send_report.h"

namespace velqo {

RunOutput FinishSend(SendResults& results) {
  RunOutput output;
  output.pages = results.pages();
  return output;
}

}  // namespace velqo
