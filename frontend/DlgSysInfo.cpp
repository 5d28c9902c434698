/*
 * Fills two tree lists from one CSystemReport in the constructor: facts about the computer, and
 * the program files of one folder. Column widths and the minimum size wait for showEvent, since
 * they depend on the laid-out size.
 */
#include "frontend/DlgSysInfo.h"

#include "frontend/FrontendStrings.h"
#include "frontend/SystemReport.h"
#include "ui_DlgSysInfo.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLocale>

CDlgSysInfo::CDlgSysInfo(QWidget* parent, const QString& ownFolder)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgSysInfo>())
{
    using namespace frontend_strings;
    m_ui->setupUi(this);
    m_ui->IDC_SYSTEM_LIST->setHeaderLabels({ FrontendString(kSysInfoItem), FrontendString(kSysInfoValue) });
    m_ui->IDC_APPLICATION_LIST->setHeaderLabels(
        { FrontendString(kSysInfoFiles), FrontendString(kSysInfoVersion), FrontendString(kSysInfoDate) });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);

    CSystemReport report;
    const bool french = QLocale::system().language() == QLocale::French;
    for (const auto& row : report.SystemRows(french)) {
        // The tree given as parent takes the new item and deletes it with itself.
        auto* item = new QTreeWidgetItem(
            m_ui->IDC_SYSTEM_LIST, { QString::fromStdU16String(row.item), QString::fromStdU16String(row.value) });
        // Scrolling to each row as it is added leaves the last one in view.
        m_ui->IDC_SYSTEM_LIST->scrollToItem(item);
    }
    // An empty folder name stands for the folder of the running program.
    const QString folder = ownFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ownFolder;
    for (const auto& row : report.ProgramRows(folder.toStdString()))
        new QTreeWidgetItem(m_ui->IDC_APPLICATION_LIST,
            { QString::fromStdU16String(row.file), QString::fromStdU16String(row.version),
                QString::fromStdU16String(row.date) });
    // Unlike the list above, this one is left showing its first row.
    if (m_ui->IDC_APPLICATION_LIST->topLevelItemCount() > 0)
        m_ui->IDC_APPLICATION_LIST->scrollToItem(m_ui->IDC_APPLICATION_LIST->topLevelItem(0));
}

CDlgSysInfo::~CDlgSysInfo() = default;

QTreeWidget* CDlgSysInfo::SystemList() const { return m_ui->IDC_SYSTEM_LIST; }
QTreeWidget* CDlgSysInfo::ApplicationList() const { return m_ui->IDC_APPLICATION_LIST; }

void CDlgSysInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a dialog without a minimum gets one, so showing it again after the user enlarged it
    // does not raise the limit.
    if (minimumSize().isNull() || minimumSize() == QSize(0, 0))
        setMinimumSize(size());
    const int width = m_ui->IDC_SYSTEM_LIST->viewport()->width();
    m_ui->IDC_SYSTEM_LIST->setColumnWidth(0, width / 2);
    const int appWidth = m_ui->IDC_APPLICATION_LIST->viewport()->width();
    // Percentages of the visible width: with 500 pixels the columns get 200 and 150, which leaves
    // 150 for the date.
    m_ui->IDC_APPLICATION_LIST->setColumnWidth(0, appWidth * 40 / 100);
    m_ui->IDC_APPLICATION_LIST->setColumnWidth(1, appWidth * 30 / 100);
}
