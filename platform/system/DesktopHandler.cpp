/*
 * Starts a desktop program such as xdg-open and reports why it failed. RunDesktopTool starts the
 * child and hands it to a background thread, which blocks until the child ends, turns its exit
 * code into a text and posts a non-empty one to the interface thread. A program that cannot be
 * started is reported sooner, straight from the calling thread.
 */
#include "platform/system/DesktopHandler.h"

#include "platform/system/BackgroundCall.h"
#include "platform/system/InterfaceThreadPost.h"
#include "platform/system/Process.h"

#include <QString>

#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace kavro {

// "-x.pdf" becomes "./-x.pdf", the same file; an absolute path or a web address does not start
// with "-" and passes unchanged.
QString FileArgument(const QString& file) { return file.startsWith(u'-') ? QStringLiteral("./") + file : file; }

// An empty text means success, and RunDesktopTool relies on that to stay silent.
QString DesktopToolFailure(int exitCode)
{
    switch (exitCode) {
    case 0:
        return {};
    case 2:
        return QStringLiteral("it does not exist.");
    case 3:
        return QStringLiteral("no program on this computer is set to open it.");
    case 4:
        return QStringLiteral("the program set to open it failed.");
    case 126:
    case 127:
        return QStringLiteral("the desktop's handler could not run.");
    default:
        return QStringLiteral("the desktop's handler ended with error %1.").arg(exitCode);
    }
}

QString DesktopToolMissing(const QString& program)
{
    return QStringLiteral("\"%1\" is not installed (Debian's package xdg-utils provides it).").arg(program);
}

bool RunDesktopTool(const std::string& program, const std::vector<std::string>& args, DesktopFailure failed)
{
    std::shared_ptr<CProcess> child = CProcess::StartSearched(program, args);
    if (!child) {
        if (failed)
            failed(DesktopToolMissing(QString::fromStdString(program)));
        return false;
    }
    // Waited for on a thread of its own: a handler may run as long as the program it opens.
    try {
        CBackgroundThreads::Run([child, failed = std::move(failed)] {
            // The captured pointer keeps the process object alive until this wait returns. A wait
            // that yields no code becomes -1, which gets the default text.
            const std::optional<int> code = child->Wait(-1);
            const QString why = DesktopToolFailure(code.value_or(-1));
            if (why.isEmpty() || !failed)
                return;
            PostToInterfaceThread([failed, why] { failed(why); });
        });
    } catch (const std::system_error&) {
        // Without a thread to wait on it the handler still runs; only its failure goes untold.
    }
    return true;
}

bool OpenWithDesktopHandler(const std::string& target, DesktopFailure failed)
{
    if (target.empty())
        return false;
    return RunDesktopTool(
        "xdg-open", { FileArgument(QString::fromStdString(target)).toStdString() }, std::move(failed));
}

} // namespace kavro
