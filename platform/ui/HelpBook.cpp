#include "platform/ui/HelpBook.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPointer<CHelpBook> g_helpWindow;
QString g_bookSubfolder;
QString g_bookTitle = QStringLiteral("Help");

} // namespace

QString CHelpBook::HelpFolder()
{
    const QString configured = qEnvironmentVariable("KAVRO_HELP_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

void CHelpBook::SetBook(const QString& subfolder, const QString& title)
{
    g_bookSubfolder = subfolder;
    g_bookTitle = title;
}

QString CHelpBook::BookFolder()
{
    return g_bookSubfolder.isEmpty() ? HelpFolder() : QDir(HelpFolder()).filePath(g_bookSubfolder);
}

CHelpBook* CHelpBook::Current() { return g_helpWindow; }

CHelpBook::CHelpBook(QWidget* parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(g_bookTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // Over a window that stays on top of everything (the recorder's), or it could not be read.
    if (parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setSearchPaths({ BookFolder() });
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

bool CHelpBook::ShowTopic(QWidget* parent, const QString& page)
{
    const int hash = page.indexOf(u'#');
    const QString file = hash < 0 ? page : page.left(hash);
    const QString path = QDir(BookFolder()).filePath(file);
    if (!QFileInfo::exists(path)) {
        AfxMessageBox(CString(u"The help book is not installed: ") + CString(path.toStdU16String()), MB_ICONWARNING);
        return false;
    }
    // A modal dialog (the recorder's Record Options, for one) would block a window that is not
    // its own: the book then opens over that dialog, where it can be read and scrolled. A window
    // of another owner, or of another book, is made again.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* owner = modal ? modal : parent;
    if (g_helpWindow && (g_helpWindow->parentWidget() != owner || g_helpWindow->windowTitle() != g_bookTitle)) {
        g_helpWindow->close();
        g_helpWindow = nullptr;
    }
    if (!g_helpWindow)
        g_helpWindow = new CHelpBook(owner);
    QUrl url = QUrl::fromLocalFile(path);
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    g_helpWindow->m_browser->setSource(url);
    g_helpWindow->show();
    g_helpWindow->raise();
    g_helpWindow->activateWindow();
    return true;
}
