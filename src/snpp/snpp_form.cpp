#include "plugin/forms.h"

namespace velqo {

void SnppForm() {}

}  // namespace velqo
