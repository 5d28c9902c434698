/*
 * Gets a path to open or save from Qt's file dialogs, or from a responder set in their place.
 * Prompt records the chosen file's folder under the caller's kind, and StartingPlace reads it back
 * for the next dialog of that kind. PromptOpen does not write that map: it keeps folder and filter
 * in the caller's SOpenPlace, and falls back on the empty kind's folder. The map and both
 * responders are shared by the whole process.
 */
#include "platform/ui/FileDialog.h"
#include "platform/base/QtString.h"

#include "platform/ui/Wnd.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>
#include <string>

namespace {

CFileDialog::Responder g_fileResponder;
CFileDialog::OpenResponder g_openResponder;
// The folder of the last file chosen, by kind: a document's folder is not where the next movie
// or template is looked for.
std::map<std::u16string, QString, std::less<>> g_lastFolders;

// Where a dialog opens: a caller's full path as it is; otherwise the folder of its kind used
// last, or the person's documents folder, never the folder the program happened to be started
// from.
QString StartingPlace(const CString& proposedName, std::u16string_view kind)
{
    const QString proposed = ToQString(proposedName);
    if (!proposed.isEmpty() && QFileInfo(proposed).isAbsolute())
        return proposed;
    // A bare "plan.qsa" is joined to the folder, so the dialog starts there with that name
    // proposed.
    const QString folder = ToQString(CFileDialog::StartingFolder(kind));
    return proposed.isEmpty() ? folder : QDir(folder).filePath(proposed);
}

} // namespace

CString CFileDialog::LastFolder(std::u16string_view kind)
{
    // A lookup by find adds no entry for a kind not seen yet, as operator[] would.
    const auto it = g_lastFolders.find(kind);
    return it == g_lastFolders.end() ? CString() : FromQString(it->second);
}

void CFileDialog::SetLastFolder(std::u16string_view kind, const CString& folder)
{
    g_lastFolders[std::u16string(kind)] = ToQString(folder);
}

CString CFileDialog::StartingFolder(std::u16string_view kind)
{
    QString folder = ToQString(LastFolder(kind));
    // The remembered folder may have been removed since; the documents folder gets the same test
    // below, as Qt may name one that does not exist.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return FromQString(folder);
}

CFileDialog::Responder CFileDialog::SetResponder(Responder responder)
{
    // After the swap the parameter holds the previous responder, which a caller can put back
    // later.
    std::swap(g_fileResponder, responder);
    return responder;
}

bool CFileDialog::Prompt(CWnd* owner, bool open, const CString& title, const CString& filter,
    const CString& proposedName, CString& path, std::u16string_view kind)
{
    QString chosen;
    if (g_fileResponder) {
        path = g_fileResponder(open, filter, proposedName);
        chosen = ToQString(path);
    } else {
        QWidget* parent = owner ? owner->GetWidget() : nullptr;
        const QString start = StartingPlace(proposedName, kind);
        chosen = open ? QFileDialog::getOpenFileName(parent, ToQString(title), start, ToQString(filter))
                      : QFileDialog::getSaveFileName(parent, ToQString(title), start, ToQString(filter));
    }
    if (chosen.isEmpty())
        return false;
    // Reached only with a path chosen, so a cancel keeps the old folder; a responder's answer is
    // recorded as well.
    g_lastFolders[std::u16string(kind)] = QFileInfo(chosen).absolutePath();
    path = FromQString(chosen);
    return true;
}

CFileDialog::OpenResponder CFileDialog::SetOpenResponder(OpenResponder responder)
{
    std::swap(g_openResponder, responder);
    return responder;
}

bool CFileDialog::PromptOpen(CWnd* owner, const CString& title, const CString& filter, SOpenPlace& place, CString& path)
{
    const QStringList filters = ToQString(filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // With no filters at all the index also becomes 1, and the value() lookup below then yields an
    // empty string.
    if (place.filterIndex < 1 || place.filterIndex > filters.size())
        place.filterIndex = 1;
    QString chosen;
    if (g_openResponder || g_fileResponder) {
        // The responder works on a copy: after a cancel or an index out of range, place keeps its
        // own filter.
        SOpenPlace asked = place;
        chosen = ToQString(g_openResponder ? g_openResponder(filter, asked) : g_fileResponder(true, filter, CString()));
        if (!chosen.isEmpty() && asked.filterIndex >= 1 && asked.filterIndex <= filters.size())
            place.filterIndex = asked.filterIndex;
    } else {
        const QString folder = ToQString(place.folder);
        const QString start = !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : StartingPlace(CString(), {});
        // Passed in as the filter to preselect and overwritten with the one the person picked.
        // With "Documents (*.qsa);;All files (*)", picking the second gives indexOf 1, stored as
        // 2.
        QString selected = filters.value(place.filterIndex - 1);
        QWidget* parent = owner ? owner->GetWidget() : nullptr;
        chosen = QFileDialog::getOpenFileName(parent, ToQString(title), start, ToQString(filter), &selected);
        if (!chosen.isEmpty() && filters.contains(selected))
            place.filterIndex = static_cast<int>(filters.indexOf(selected)) + 1;
    }
    if (chosen.isEmpty())
        return false;
    // The caller keeps this folder for its kind of file.
    place.folder = FromQString(QFileInfo(chosen).absolutePath());
    path = FromQString(chosen);
    return true;
}
