#include "platform/ui/FileDialog.h"
#include "platform/base/QtString.h"

#include "platform/ui/Wnd.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

CFileDialog::Responder g_fileResponder;
// The folder of the last file chosen in a dialog of this program: the next dialog starts there.
QString g_lastFolder;

// Where a dialog opens: a caller's full path as it is; otherwise the folder used last, or
// the person's documents folder, never the folder the program happened to be started from.
QString StartingPlace(const CString& proposedName)
{
    const QString proposed = ToQString(proposedName);
    if (!proposed.isEmpty() && QFileInfo(proposed).isAbsolute())
        return proposed;
    QString folder = g_lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return proposed.isEmpty() ? folder : QDir(folder).filePath(proposed);
}

} // namespace

CFileDialog::Responder CFileDialog::SetResponder(Responder responder)
{
    std::swap(g_fileResponder, responder);
    return responder;
}

bool CFileDialog::Prompt(
    CWnd* owner, bool open, const CString& title, const CString& filter, const CString& proposedName, CString& path)
{
    if (g_fileResponder) {
        path = g_fileResponder(open, filter, proposedName);
        return !path.IsEmpty();
    }
    QWidget* parent = owner ? owner->GetWidget() : nullptr;
    const QString start = StartingPlace(proposedName);
    QString chosen = open ? QFileDialog::getOpenFileName(parent, ToQString(title), start, ToQString(filter))
                          : QFileDialog::getSaveFileName(parent, ToQString(title), start, ToQString(filter));
    if (chosen.isEmpty())
        return false;
    g_lastFolder = QFileInfo(chosen).absolutePath();
    path = FromQString(chosen);
    return true;
}
