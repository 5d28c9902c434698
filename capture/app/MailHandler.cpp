#include "capture/app/MailHandler.h"

#include <QProcess>
#include <QRegularExpression>

QStringList CMailHandler::Arguments(
    const QString& to, const QString& subject, const QString& body, const QStringList& attachments)
{
    QStringList arguments { QStringLiteral("--utf8") };
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (const QString& file : attachments)
        arguments << QStringLiteral("--attach") << file;
    if (!to.isEmpty())
        arguments << to;
    return arguments;
}

bool CMailHandler::IsPlainAddress(const QString& address)
{
    // One mailbox, nothing the mail program could read as an option or as more of a mailto link.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+'-]+@[A-Za-z0-9.-]+$"));
    return !address.startsWith(u'-') && plain.match(address).hasMatch();
}

bool CMailHandler::Send(const QString& to, const QString& subject, const QString& body, const QStringList& attachments)
{
    if (!to.isEmpty() && !IsPlainAddress(to))
        return false;
    QProcess process;
    process.start(QStringLiteral("xdg-email"), Arguments(to, subject, body, attachments));
    if (!process.waitForStarted(5000))
        return false;
    process.waitForFinished(30000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
