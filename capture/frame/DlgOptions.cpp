/*
 * Builds a tabbed options sheet, lets the main frame add pages to it, and runs it modally. Each
 * page is kept with an optional apply callback in m_pages, whose order matches the tabs from left
 * to right. OK runs these callbacks in that order, and the sheet closes as accepted only if none
 * returns false. Pages have to be added before exec, and the application's own ApplyOptions
 * follows only an accepted sheet.
 */
#include "capture/frame/DlgOptions.h"

#include "capture/document/WBDocHost.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/dialogs/OptionsSecurityPage.h"
#include "capture/meetings/dialogs/OptionsServerPage.h"
#include "platform/ui/DialogHelp.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

CDlgOptions::CDlgOptions(kavro::meetings::IServerSettingsStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_tabs(new QTabWidget(this))
    , m_serverPage(new COptionsServerPage(settings))
{
    setWindowTitle(QStringLiteral("Options"));
    setProperty("controlId", kCaptionId);
    m_tabs->setObjectName(QStringLiteral("IDC_OPTIONS_TABS"));
    // The sheet is as wide as its page titles: none hides behind scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    auto* buttons
        = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setProperty("controlId", 1);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    cancel->setProperty("controlId", 2);
    // The sheet's Help opens the help of the page shown.
    QPushButton* help = buttons->button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("ID_HELP"));
    help->setProperty("controlId", ID_HELP);
    help->setText(tr("&Help"));
    ConnectDialogHelp(*this, [this] {
        const QWidget* page = m_tabs->currentWidget();
        // A page without a controlId property yields 0 here, so help falls back to the sheet's own
        // id.
        const UINT id = page ? page->property("controlId").toUInt() : 0;
        return id != 0 ? id : UINT(kCaptionId);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgOptions::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    m_tabs->addTab(m_serverPage, QStringLiteral("Proxy Server"));
    m_pages.push_back({ m_serverPage, [this] { return m_serverPage->Apply(); } });
    auto* security = new COptionsSecurityPage(settings);
    m_tabs->addTab(security, QStringLiteral("Secure Connections"));
    // The pointer is captured by value because the local variable ends with the constructor, while
    // the tab widget keeps the page.
    m_pages.push_back({ security, [security] { return security->Apply(); } });
}

CDlgOptions::~CDlgOptions() = default;

void CDlgOptions::AddPage(QWidget* page, const QString& caption, std::function<bool()> apply)
{
    // Each insertion pushes the server page one place right, so pages keep their call order:
    // adding A, then B gives A, B, Proxy Server, Secure Connections.
    const int serverIndex = m_tabs->indexOf(m_serverPage);
    m_tabs->insertTab(serverIndex, page, caption);
    const auto server
        = std::find_if(m_pages.begin(), m_pages.end(), [this](const SPage& p) { return p.page == m_serverPage; });
    // The same position as in the tabs, so accept() visits the pages in the order the user sees.
    m_pages.insert(server, { page, std::move(apply) });
}

void CDlgOptions::AppendPage(QWidget* page, const QString& caption, std::function<bool()> apply)
{
    m_tabs->addTab(page, caption);
    m_pages.push_back({ page, std::move(apply) });
}

void CDlgOptions::accept()
{
    // A page that refuses is in front when it says why, and stays there.
    const int shown = m_tabs->currentIndex();
    for (const SPage& page : m_pages) {
        m_tabs->setCurrentWidget(page.page);
        // An empty callback counts as consent. Pages ahead of a refusing one have already applied
        // and run again at the next OK, so callbacks must tolerate repeated calls.
        if (page.apply && !page.apply())
            return;
    }
    m_tabs->setCurrentIndex(shown);
    QDialog::accept();
}

bool RunOptionsSheet(QWidget* parent)
{
    kavro::meetings::IServerSettingsStore* settings = IWBDocHost::ProgramMeetingSettings();
    if (!settings)
        return false;
    CDlgOptions sheet(*settings, parent);
    IMainFrameApp* app = MainFrameApp();
    if (app)
        app->AddOptionsPages(sheet);
    // Tabs inserted ahead of the server page leave it current, so the first tab is selected
    // explicitly.
    sheet.Tabs().setCurrentIndex(0);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    if (app)
        app->ApplyOptions();
    return true;
}
