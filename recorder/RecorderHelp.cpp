#include "recorder/RecorderHelp.h"

#include "recorder/RecorderStrings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kavro::recorder {

QString RecorderHelpPage(int topic)
{
    return topic == 0 ? QStringLiteral("options.html") : QStringLiteral("index.html");
}

} // namespace kavro::recorder

using namespace kavro::recorder;

namespace {
QPointer<CRecorderHelp> g_recorderHelp;
}

QString CRecorderHelp::BookFolder()
{
    const QString configured = qEnvironmentVariable("KAVRO_RECORDER_HELP_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("help/") + QString::fromLatin1(kRecorderHelpFolder));
}

CRecorderHelp* CRecorderHelp::Current() { return g_recorderHelp; }

CRecorderHelp::CRecorderHelp(QWidget* parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("RecorderHelpWindow"));
    setWindowTitle(RecorderText(kStrAppName) + QStringLiteral(" Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Over the recorder window, which stays on top of everything.
    if (parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setSearchPaths({ BookFolder() });
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(600, 520);
}

bool CRecorderHelp::ShowPage(QWidget* parent, const QString& page)
{
    const QString path = QDir(BookFolder()).filePath(page);
    if (!QFileInfo::exists(path)) {
        RecorderMessage(nullptr, RecorderText(1008).arg(path), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!g_recorderHelp)
        g_recorderHelp = new CRecorderHelp(parent);
    g_recorderHelp->m_browser->setSource(QUrl::fromLocalFile(path));
    g_recorderHelp->show();
    g_recorderHelp->raise();
    g_recorderHelp->activateWindow();
    return true;
}
