#pragma once
// CMailJob: one mail for the desktop's mail program (xdg-email): subject, body, recipient
// and attachments. The files to attach live in the job's own folder, made private (mode 0700) in
// the temporary folder. The mail program reads the attachments after xdg-email has returned, so
// the folder stays until the program ends, or goes at once when the mail could not be handed over.

#include <QString>
#include <QStringList>

class CMailJob {
public:
    // Note texts longer than this are cut.
    static constexpr qsizetype kMaxNoteLength = 1023;

    CMailJob() = default;
    ~CMailJob();
    CMailJob(const CMailJob&) = delete;
    CMailJob& operator=(const CMailJob&) = delete;

    // The desktop's mail program can be started (xdg-email is on the PATH).
    static bool IsMailAvailable();

    // Makes the job's private folder ("Kvm" and a unique part); false when it cannot be made.
    bool MakeFolder();
    const QString& GetFolder() const { return m_folder; }
    // A path in the job folder for a file name; the name's folder parts are dropped.
    QString PathFor(const QString& fileName) const;

    QString subject;
    QString noteText;
    QString recipient;
    QStringList attachments;

    // Attaches every file of the job folder, in name order.
    void AttachFolderFiles();
    // Whether the mail program has (or may read) the attachments: the job folder is then kept
    // until the program ends; otherwise it goes with the job. CMailHandOver hands jobs over.
    void MarkHandedOver(bool handedOver) { m_handedOver = handedOver; }

    // Removes the job folders kept so far (the program's end does this too).
    static void RemoveKeptFolders();

private:
    QString m_folder;
    bool m_handedOver = false;
};
