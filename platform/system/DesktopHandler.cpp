#include "platform/system/DesktopHandler.h"

#include <QProcess>
#include <QString>

namespace kavro {

QString FileArgument(const QString& file) { return file.startsWith(u'-') ? QStringLiteral("./") + file : file; }

bool OpenWithDesktopHandler(const std::string& target)
{
    if (target.empty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), { FileArgument(QString::fromStdString(target)) });
}

} // namespace kavro
