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

QProcess* CMailHandler::Start(
    const QString& to, const QString& subject, const QString& body, const QStringList& attachments, QObject* parent)
{
    if (!to.isEmpty() && !IsPlainAddress(to))
        return nullptr;
    auto* process = new QProcess(parent);
    // Nothing is read from it: a mail program it leaves running keeps no stream of ours open.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QStringLiteral("xdg-email"), Arguments(to, subject, body, attachments));
    return process;
}
