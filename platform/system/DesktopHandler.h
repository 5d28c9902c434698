#pragma once
// Opening a file, a folder or a web address with the desktop's own handler (xdg-open): the
// target is handed over as one argument, never through a shell, so no name can become a
// command. The handler runs on its own; nothing waits for it.

#include <QString>

#include <string>

namespace kavro {

// A file handed to another program as one argument: neither the desktop's handler nor the
// players take "--", so a name starting with "-" is made a path, never read as an option.
QString FileArgument(const QString& file);

// False when the handler could not be started.
bool OpenWithDesktopHandler(const std::string& target);

} // namespace kavro
