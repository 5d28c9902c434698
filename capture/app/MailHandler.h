#pragma once
// Hands a message with attachments to the desktop's mail program through xdg-email. Every
// address, subject and path goes as its own argument, never through a shell.

#include <QString>
#include <QStringList>

class QObject;
class QProcess;

class CMailHandler {
public:
    // The argument vector of xdg-email for the message.
    static QStringList Arguments(
        const QString& to, const QString& subject, const QString& body, const QStringList& attachments);
    // A single mail address of the usual characters (no option, no further mailto fields).
    static bool IsPlainAddress(const QString& address);
    // Starts xdg-email for the message and returns at once: the process (owned by parent) tells
    // when the mail program has the message or refused it. Null for an address that is not plain.
    static QProcess* Start(const QString& to, const QString& subject, const QString& body,
        const QStringList& attachments, QObject* parent);
};
