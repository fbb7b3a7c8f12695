#include "plugin/forms.h"

namespace velqo {

void DtmfForm() {}

}  // namespace velqo
