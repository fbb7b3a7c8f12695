#include "plugin/forms.h"

namespace velqo {

void SmtpForm() {}

}  // namespace velqo
