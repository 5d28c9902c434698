/*
 * Searches for meeting servers and shows the answers as rows of name, address and port. The
 * constructor opens the discovery socket, starts the repeat timer and sends the first search;
 * after that the timer and the refresh button both go through Search(), which empties the list.
 * Answers arrive through OnFound, which adds a row and keeps the OK button in step with the
 * selection. accept() copies the selected row into the strings that the caller reads afterwards.
 */
#include "capture/meetings/dialogs/DlgAutoSearchServer.h"

#include "capture/meetings/dialogs/DlgConfigSubnet.h"
#include "ui_DlgAutoSearchServer.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>

using namespace kavro::meetings;

// The discovery callback uses this and the list widget. m_ui is declared before m_discovery, so it
// is destroyed after it; keep that order.
CDlgAutoSearchServer::CDlgAutoSearchServer(IMeetingSettings* settings, QWidget* parent, std::uint16_t port)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgAutoSearchServer>())
    , m_settings(settings)
    , m_discovery([this](const SDiscoveredServer& server) { OnFound(server); }, port)
{
    m_ui->setupUi(this);
    QTreeWidget* list = m_ui->IDC_SERVER_FOUND_LIST;
    // The subnet list needs a store to write to.
    m_ui->IDC_ADVANCED->setEnabled(false);
    connect(m_ui->IDC_ADVANCED, &QPushButton::clicked, this, [this] {
        if (!m_store)
            return;
        CDlgConfigSubnet subnets(*m_store, this);
        subnets.exec();
        m_ui->IDC_SERVER_FOUND_LIST->setFocus();
    });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgAutoSearchServer::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->IDC_REFRESH, &QPushButton::clicked, this, [this] { Search(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateAddButton(); });
    connect(&m_timer, &QTimer::timeout, this, [this] { Search(); });
    // If the socket cannot be opened, the dialog still appears, but no timer runs and Search()
    // just returns false.
    m_open = m_discovery.Open();
    if (m_open) {
        m_timer.start(kSearchIntervalMs);
        // Searching now saves waiting one full timer interval for the first rows.
        Search();
    }
    UpdateAddButton();
}

CDlgAutoSearchServer::~CDlgAutoSearchServer() = default;

void CDlgAutoSearchServer::SetSubnetStore(IServerSettingsStore* store)
{
    m_store = store;
    m_ui->IDC_ADVANCED->setEnabled(m_store != nullptr);
}

QTreeWidget* CDlgAutoSearchServer::List() const { return m_ui->IDC_SERVER_FOUND_LIST; }

bool CDlgAutoSearchServer::Search()
{
    // Clearing the rows takes the selection with them, so OK stays off until an answer brings a
    // new row.
    m_ui->IDC_SERVER_FOUND_LIST->clear();
    m_ui->IDOK->setEnabled(false);
    if (!m_open)
        return false;
    // Targets set beforehand replace the ones worked out from the settings; the two are not
    // merged.
    m_discovery.Search(m_targets.empty() ? DiscoveryProbeTargets(m_settings) : m_targets);
    return true;
}

void CDlgAutoSearchServer::OnFound(const SDiscoveredServer& server)
{
    // The discovery lists each server once per search.
    QTreeWidget* list = m_ui->IDC_SERVER_FOUND_LIST;
    // Giving the list as parent both inserts the row and makes the list its owner.
    auto* row = new QTreeWidgetItem(list,
        { QString::fromStdString(server.name), QString::fromStdString(server.address),
            QString::fromStdString(server.port) });
    list->scrollToItem(row);
    // The first answer selects a row so that OK works at once. Later answers leave an existing
    // selection alone.
    if (list->selectedItems().isEmpty()) {
        list->setCurrentItem(list->topLevelItem(0));
        list->setFocus();
    }
    UpdateAddButton();
}

void CDlgAutoSearchServer::UpdateAddButton()
{
    m_ui->IDOK->setEnabled(!m_ui->IDC_SERVER_FOUND_LIST->selectedItems().isEmpty());
}

void CDlgAutoSearchServer::accept()
{
    const auto selected = m_ui->IDC_SERVER_FOUND_LIST->selectedItems();
    // accept() can be called without a chosen row; the dialog then simply stays open.
    if (selected.isEmpty())
        return;
    // Stopping the timer keeps a later search from emptying the list or sending probes once the
    // choice is made.
    m_timer.stop();
    m_name = selected.front()->text(0);
    m_address = selected.front()->text(1);
    m_port = selected.front()->text(2);
    QDialog::accept();
}

void CDlgAutoSearchServer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTreeWidget* list = m_ui->IDC_SERVER_FOUND_LIST;
    const int width = list->viewport()->width();
    // The port column takes 50 pixels and the other two split the rest, the address getting 20
    // more than the name. A width of 400 gives 165, 185 and 50.
    list->setColumnWidth(0, (width - 50) / 2 - 10);
    list->setColumnWidth(1, (width - 50) / 2 + 10);
    list->setColumnWidth(2, 50);
}
