/*
 * Gives one mail a private folder for its files and settles what becomes of that folder when the
 * job is destroyed. MakeFolder comes first, since PathFor and AttachFolderFiles both work on the
 * folder it made. MarkHandedOver has to be called before destruction: it decides whether the
 * folder joins a shared list, emptied at program end, or is deleted at once.
 */
#include "capture/app/MailJob.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Job folders whose mail was handed over; removed when the program ends.
class CKeptFolders {
public:
    ~CKeptFolders() { RemoveAll(); }
    void Add(const QString& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folders.push_back(folder.toStdString());
    }
    void RemoveAll()
    {
        // Swapped out under the lock so the slow deletion runs without it; a second call finds the
        // list empty.
        std::vector<std::string> folders;
        {
            std::lock_guard lock(m_mutex);
            folders.swap(m_folders);
        }
        for (const std::string& folder : folders) {
            // With an error code, a folder that cannot be removed throws nothing, so the others
            // still go.
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_folders;
};

CKeptFolders& KeptFolders()
{
    static CKeptFolders folders;
    return folders;
}

} // namespace

CMailJob::~CMailJob()
{
    if (m_folder.isEmpty())
        return;
    if (m_handedOver)
        KeptFolders().Add(m_folder);
    else
        QDir(m_folder).removeRecursively();
}

bool CMailJob::IsMailAvailable() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty(); }

bool CMailJob::MakeFolder()
{
    if (!m_folder.isEmpty())
        return true;
    // mkdtemp makes the folder readable by the user only, under a name nobody can take first.
    std::string pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("KvmXXXXXX")).toStdString();
    // The X's are replaced in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data()))
        return false;
    m_folder = QString::fromStdString(pattern);
    return true;
}

QString CMailJob::PathFor(const QString& fileName) const
{
    return QDir(m_folder).filePath(QFileInfo(fileName).fileName());
}

void CMailJob::AttachFolderFiles()
{
    if (m_folder.isEmpty())
        return;
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        attachments << file.absoluteFilePath();
}

void CMailJob::RemoveKeptFolders() { KeptFolders().RemoveAll(); }
