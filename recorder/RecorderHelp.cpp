/*
 * Picks the recorder's help pages and shows them in the shared help window. ShowPage checks that
 * the page exists, then makes the recorder's book the current one, and only then opens the topic.
 */
#include "recorder/RecorderHelp.h"

#include "platform/ui/HelpBook.h"
#include "platform/ui/WinDefs.h"
#include "recorder/RecorderStrings.h"

#include <QDir>
#include <QFileInfo>

namespace kavro::recorder {

QString RecorderHelpPage(int topic)
{
    return topic == 0 ? QStringLiteral("options.html") : QStringLiteral("index.html");
}

} // namespace kavro::recorder

using namespace kavro::recorder;

namespace {

QString BookTitle() { return RecorderText(kStrAppName) + QStringLiteral(" Help"); }

} // namespace

QString CRecorderHelp::BookFolder()
{
    return QDir(CHelpBook::HelpFolder()).filePath(QString::fromLatin1(kRecorderHelpFolder));
}

CHelpBook* CRecorderHelp::Current()
{
    CHelpBook* book = CHelpBook::Current();
    // The window is shared, so its title tells whether it holds the recorder's book or another
    // one.
    return book && book->windowTitle() == BookTitle() ? book : nullptr;
}

bool CRecorderHelp::ShowPage(QWidget* parent, const QString& page)
{
    // The recorder says in its own words, and under its own name, that its pages are missing.
    const QString path = QDir(BookFolder()).filePath(page);
    // Checked before SetBook, so a missing page leaves the book now set as it is.
    if (!QFileInfo::exists(path)) {
        RecorderMessage(nullptr, RecorderText(1008).arg(path), MB_OK | MB_ICONWARNING);
        return false;
    }
    CHelpBook::SetBook(QString::fromLatin1(kRecorderHelpFolder), BookTitle());
    return CHelpBook::ShowTopic(parent, page);
}
