/*
 * Builds a tabbed settings dialog and carries its pages through OK and Cancel. The constructor
 * always adds the System page but the Projection page only under conditions, so m_projection may
 * stay null and is tested before use. The pages do the storing; the sheet orders validation,
 * applying and cancelling, and keeps two change flags for its caller to read once the dialog has
 * ended. accept, reject and EndWithoutApplying each clear both flags before ending it.
 */
#include "frontend/OptionsSheet.h"

#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "frontend/BTConfigDlg.h"
#include "frontend/DlgSysInfo.h"
#include "frontend/FrontendHelp.h"
#include "frontend/GeneralSettingsDlg.h"
#include "frontend/HWDiagnosticsDlg.h"
#include "frontend/PortSettingsDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

COptionsSheet::COptionsSheet(
    IDeviceSettingsHost& host, const QString& title, std::int32_t appId, int firstPage, QWidget* parent)
    : QDialog(parent)
    , m_appId(appId < 0 ? kAppPelsor : appId)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("IDD_OPTIONS_SHEET"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    auto* buttons
        = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
    buttons->button(QDialogButtonBox::Ok)->setProperty("controlId", 1);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("IDCANCEL"));
    buttons->button(QDialogButtonBox::Cancel)->setProperty("controlId", 2);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("ID_HELP"));
    buttons->button(QDialogButtonBox::Help)->setProperty("controlId", 57670);
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsSheet::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // Looked up at click time, since m_projection is still null when this is connected;
        // without that page, help opens at the system section.
        const bool projection = m_projection && m_tabs->currentWidget() == m_projection;
        ShowFrontendHelp(
            this, projection ? QStringLiteral("settings.html#projection") : QStringLiteral("settings.html#system"));
    });

    m_system = new CPortSettingsDlg(host, m_appId, m_tabs);
    // The sheet is the parent of the dialogs it runs for the page. host is captured by reference,
    // so it must outlive the sheet.
    m_system->openDiagnostics = [this, &host](std::int32_t port) {
        CHWDiagnosticsDlg dialog(host.Connection(), port, this);
        dialog.exec();
    };
    m_system->openSystemInformation = [this] {
        CDlgSysInfo dialog(this);
        dialog.exec();
    };
    m_system->openBluetooth = [this](const SDeviceHardwareInfo& hardware) {
        CBTConfigDlg dialog(hardware, this);
        dialog.exec();
    };
    m_tabs->addTab(m_system, m_system->windowTitle());

    const bool pinsInstalled = host.IsProductInstalled(kAppToolPalette);
    // False only when kAppTavrin is installed without kAppToolPalette and the install is not
    // stand-alone.
    const bool projectionWanted
        = pinsInstalled || host.IsStandAloneInstall() || (!pinsInstalled && !host.IsProductInstalled(kAppTavrin));
    // The capture program's System Preferences offer it too: the projection's
    // calibration is reached from its menus, not only from the control panel.
    const bool projectionApp = m_appId == kAppPelsor || m_appId == kAppTavrin;
    if (projectionApp && host.Slot(kSlotMouse).IsOpen() && projectionWanted) {
        m_projection = new CGeneralSettingsDlg(
            host, [this] { EndWithoutApplying(); }, m_tabs);
        m_tabs->addTab(m_projection, m_projection->windowTitle());
    }
    // An index without a page is ignored: firstPage 1 with only the System page fails 1 < 1, and
    // the sheet opens on System.
    if (firstPage > 0 && firstPage < m_tabs->count())
        m_tabs->setCurrentIndex(firstPage);
}

COptionsSheet::~COptionsSheet() = default;

void COptionsSheet::showEvent(QShowEvent* event)
{
    if (m_position)
        move(*m_position);
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

void COptionsSheet::accept()
{
    IOptionsPageInterface* pages[] = { m_system, m_projection };
    // All pages validate before any stores, so a refusal by the second cannot leave the first
    // already applied. Returning without QDialog::accept keeps the sheet open.
    for (IOptionsPageInterface* page : pages)
        if (page && !page->ApplyOptions(true))
            return;
    m_systemChanged = m_projectionChanged = false;
    if (m_system) {
        m_system->ApplyOptions(false);
        m_systemChanged = m_system->IsModified();
    }
    if (m_projection) {
        m_projection->ApplyOptions(false);
        m_projectionChanged = m_projection->IsModified();
    }
    QDialog::accept();
}

void COptionsSheet::reject()
{
    m_systemChanged = m_projectionChanged = false;
    IOptionsPageInterface* pages[] = { m_system, m_projection };
    for (IOptionsPageInterface* page : pages)
        if (page)
            page->CancelOptions();
    QDialog::reject();
}

void COptionsSheet::EndWithoutApplying()
{
    // Calls the base accept, because the sheet's own would validate and apply the pages. The
    // caller gets the Accepted result with both flags false.
    m_systemChanged = m_projectionChanged = false;
    QDialog::accept();
}
