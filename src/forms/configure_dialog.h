// The dial-up settings dialog of the host's configuration menu.
#pragma once

namespace velqo {

void ConfigureSettings();

}  // namespace velqo
