#include "platform/system/DesktopHandler.h"

#include <QProcess>
#include <QString>

namespace kavro {

bool OpenWithDesktopHandler(const std::string& target)
{
    if (target.empty())
        return false;
    // "--" is not understood by xdg-open; a target starting with "-" is made a path instead.
    QString argument = QString::fromStdString(target);
    if (argument.startsWith(u'-'))
        argument.prepend(QStringLiteral("./"));
    return QProcess::startDetached(QStringLiteral("xdg-open"), { argument });
}

} // namespace kavro
