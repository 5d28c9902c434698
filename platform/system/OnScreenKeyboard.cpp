/*
 * Looks up the onboard program and launches it detached, so the keyboard goes on running after
 * this process ends.
 */
#include "platform/system/OnScreenKeyboard.h"

#include <QProcess>
#include <QStandardPaths>

namespace kavro {

std::string FindOnScreenKeyboard() { return QStandardPaths::findExecutable(QStringLiteral("onboard")).toStdString(); }

bool StartOnScreenKeyboard()
{
    const std::string program = FindOnScreenKeyboard();
    return !program.empty() && QProcess::startDetached(QString::fromStdString(program), {});
}

} // namespace kavro
