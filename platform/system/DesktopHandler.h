#pragma once
// Opening a file, a folder or a web address with the desktop's own handler (xdg-open): the
// target is handed over as one argument, never through a shell, so no name can become a
// command. The handler runs on its own; nothing waits for it.

#include <string>

namespace kavro {

// False when the handler could not be started.
bool OpenWithDesktopHandler(const std::string& target);

} // namespace kavro
