#pragma once
// Opening a file, a folder or a web address with the desktop's own handler (xdg-open): the
// target is handed over as one argument, never through a shell, so no name can become a
// command. The handler runs on its own; the caller never waits for it. When no handler can be
// started (xdg-open is not installed) or the handler says it could not open the target, the
// caller is told why, so it can say so to the person.

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace kavro {

// A file handed to another program as one argument: neither the desktop's handler nor the
// players take "--", so a name starting with "-" is made a path, never read as an option.
QString FileArgument(const QString& file);

// Why a desktop program ended without doing its work, from its exit code as the desktop's
// helper scripts (xdg-utils) give it; empty for 0.
QString DesktopToolFailure(int exitCode);

// The text for a program that could not be started at all: it is not installed.
QString DesktopToolMissing(const QString& program);

// Called on the thread of the application's event loop with a text that says why nothing opened.
using DesktopFailure = std::function<void(const QString& why)>;

// False when the handler could not be started (failed has then been called at once). Once
// started, the handler is waited for aside; when it ends with a failure, failed is called from
// the event loop. Without an application object nobody is told of a later failure.
bool OpenWithDesktopHandler(const std::string& target, DesktopFailure failed = {});

// Runs program (looked for in PATH) with args aside as OpenWithDesktopHandler runs the handler.
bool RunDesktopTool(const std::string& program, const std::vector<std::string>& args, DesktopFailure failed = {});

} // namespace kavro
