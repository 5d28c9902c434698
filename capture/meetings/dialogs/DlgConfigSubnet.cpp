/*
 * Edits a list of address and mask pairs kept in the settings store as numbered keys. The
 * constructor reads the pairs into rows, OnAdd and the remove button change the rows alone, and
 * accept() writes them back when m_modified is set. Cancel goes straight to QDialog::reject and
 * leaves the store as it was. The store is held by reference, so it must outlive the dialog.
 */
#include "capture/meetings/dialogs/DlgConfigSubnet.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerDiscovery.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "ui_DlgConfigSubnet.h"

using namespace kavro::meetings;

namespace {
constexpr const char16_t* kSubnet = u"Subnet";

// Builds a key from a stem and a number, so "HostServer" and 2 give "HostServer2". Digits are
// plain ASCII, so widening them one by one is enough.
std::u16string Numbered(const char16_t* stem, int n)
{
    const auto digits = std::to_string(n);
    return stem + std::u16string(digits.begin(), digits.end());
}
} // namespace

CDlgConfigSubnet::CDlgConfigSubnet(IServerSettingsStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgConfigSubnet>())
    , m_settings(settings)
    , m_message(&CDlgAddServer::ShowMessage)
{
    m_ui->setupUi(this);
    // Numbering starts at 0 and must have no gaps: the first pair with an empty address or mask
    // ends the list, and later pairs are not read. Both strings are declared inside the loop so
    // that nothing carries over from the previous pair.
    for (int n = 0;; ++n) {
        std::u16string address, mask;
        m_settings.ReadString(kSubnet, Numbered(u"HostServer", n), address);
        m_settings.ReadString(kSubnet, Numbered(u"Subnet", n), mask);
        if (address.empty() || mask.empty())
            break;
        AppendRow(QString::fromStdU16String(address), QString::fromStdU16String(mask));
    }
    connect(m_ui->IDC_ADD_SUBNET, &QPushButton::clicked, this, &CDlgConfigSubnet::OnAdd);
    connect(m_ui->IDC_REMOVE_SUBNET, &QPushButton::clicked, this, [this] {
        QTreeWidget* list = m_ui->IDC_SUBNET_LIST;
        const auto selected = list->selectedItems();
        if (selected.isEmpty())
            return;
        // Deleting the item also takes it out of the list. The first remaining row is then
        // selected, so several rows can be removed in succession.
        delete selected.front();
        if (list->topLevelItemCount() > 0)
            list->setCurrentItem(list->topLevelItem(0));
        m_modified = true;
        // Called directly so that the button is also right once the last row is gone.
        UpdateButtons();
    });
    connect(m_ui->IDC_SUBNET_LIST, &QTreeWidget::itemSelectionChanged, this, &CDlgConfigSubnet::UpdateButtons);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgConfigSubnet::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
}

CDlgConfigSubnet::~CDlgConfigSubnet() = default;

void CDlgConfigSubnet::AppendRow(const QString& address, const QString& mask)
{
    auto* row = new QTreeWidgetItem(m_ui->IDC_SUBNET_LIST, { address, mask });
    m_ui->IDC_SUBNET_LIST->scrollToItem(row);
    m_modified = true;
}

void CDlgConfigSubnet::UpdateButtons()
{
    m_ui->IDC_REMOVE_SUBNET->setEnabled(!m_ui->IDC_SUBNET_LIST->selectedItems().isEmpty());
}

void CDlgConfigSubnet::OnAdd()
{
    const QString address = m_ui->IDC_SUBNET_ADDRESS->text().trimmed();
    const QString mask = m_ui->IDC_SUBNET_MASK->text().trimmed();
    // The address is checked before the mask, and the first failure sends the focus to its field
    // and adds no row.
    if (!IsDottedQuad(address.toStdString())) {
        if (m_message)
            m_message(this, IDS_INVALID_IP_ADDRESS);
        m_ui->IDC_SUBNET_ADDRESS->setFocus();
        return;
    }
    if (!IsDottedQuad(mask.toStdString())) {
        if (m_message)
            m_message(this, IDS_INVALID_SUBNET_MASK);
        m_ui->IDC_SUBNET_MASK->setFocus();
        return;
    }
    AppendRow(address, mask);
}

void CDlgConfigSubnet::accept()
{
    if (m_modified) {
        // The old section has to go first. With three stored pairs and one removed, only numbers 0
        // and 1 are written; a leftover pair 2 would otherwise return as a row the next time the
        // dialog opens.
        m_settings.DeleteSection(kSubnet);
        QTreeWidget* list = m_ui->IDC_SUBNET_LIST;
        // Keys are numbered by row position, which closes the gaps left by removed rows.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            m_settings.WriteString(
                kSubnet, Numbered(u"HostServer", i), list->topLevelItem(i)->text(0).toStdU16String());
            m_settings.WriteString(kSubnet, Numbered(u"Subnet", i), list->topLevelItem(i)->text(1).toStdU16String());
        }
    }
    QDialog::accept();
}
