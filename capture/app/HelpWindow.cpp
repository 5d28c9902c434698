#include "capture/app/HelpWindow.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QPointer<CHelpWindow> g_window;
}

QString CHelpWindow::BookFolder()
{
    const QString configured = qEnvironmentVariable("KAVRO_HELP_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

CHelpWindow* CHelpWindow::Current() { return g_window; }

CHelpWindow::CHelpWindow(QWidget* parent)
    : QDialog(parent)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Tavrin Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setSearchPaths({ BookFolder() });
    // Pages outside the book (web addresses) are not followed from here.
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

bool CHelpWindow::ShowTopic(QWidget* parent, const QString& page)
{
    const QString path = QDir(BookFolder()).filePath(page);
    if (!QFileInfo::exists(path)) {
        AfxMessageBox(CString(u"The help book is not installed: ") + CString(path.toStdU16String()), MB_ICONWARNING);
        return false;
    }
    // A modal dialog (the recorder's Record Options, for one) would block a window that is not
    // its own: the book then opens over that dialog, where it can be read and scrolled.
    QWidget* modal = QApplication::activeModalWidget();
    if (g_window && modal && !modal->isAncestorOf(g_window))
        delete g_window.data();
    if (!g_window)
        g_window = new CHelpWindow(modal ? modal : parent);
    g_window->m_browser->setSource(QUrl::fromLocalFile(path));
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}
