/*
 * Edits a working copy of the server list and writes it back when the dialog closes with changes.
 * Each handler takes the selected row, changes m_list, and calls ShowRows to rebuild the view and
 * the buttons' state. Row numbers in the view and indexes in m_list.Rows() are the same, and this
 * holds only while every change to m_list is followed by ShowRows. The entry and search dialogs
 * are reached through replaceable functions that return nothing on cancel.
 */
#include "capture/meetings/dialogs/DlgServers.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "capture/meetings/dialogs/DlgAutoSearchServer.h"
#include "ui_DlgServers.h"

using namespace kavro::meetings;

CDlgServers::CDlgServers(
    IServerSettingsStore& settings, std::u16string builtInDescription, std::u16string highlight, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgServers>())
    , m_settings(settings)
    , m_list(std::move(builtInDescription))
    , m_message(&CDlgAddServer::ShowMessage)
{
    m_ui->setupUi(this);
    QTreeWidget* list = m_ui->IDC_SERVER_LIST;

    // The editor gets the working list, so it sees entries added since the dialog opened and not
    // yet saved. The second argument is the description the entry had before, empty for a new one.
    m_editor = [this](const SServerEntry& initial, const std::u16string& previous) -> std::optional<SServerEntry> {
        CDlgAddServer entry(&m_list, initial, previous, this);
        if (entry.exec() != QDialog::Accepted)
            return std::nullopt;
        return entry.Entry();
    };
    m_search = [this]() -> std::optional<SServerEntry> {
        CDlgAutoSearchServer search(&m_settings, this);
        search.SetSubnetStore(&m_settings);
        if (search.exec() != QDialog::Accepted)
            return std::nullopt;
        return SServerEntry { search.ServerName().toStdU16String(), search.ServerAddress().toStdU16String(),
            search.ServerPort().toStdU16String() };
    };

    m_list.Load(m_settings);
    // Find gives a negative index for an unknown description; the first row, the built-in entry,
    // is then selected instead.
    const int highlighted = m_list.Find(highlight);
    ShowRows(highlighted < 0 ? 0 : highlighted);
    list->setFocus();

    connect(m_ui->IDC_ADD_SERVER, &QPushButton::clicked, this, &CDlgServers::OnAdd);
    connect(m_ui->IDC_SEARCH_SERVER, &QPushButton::clicked, this, &CDlgServers::OnSearch);
    connect(m_ui->IDC_EDIT_SERVER, &QPushButton::clicked, this, &CDlgServers::OnEdit);
    connect(m_ui->IDC_REMOVE_SERVER, &QPushButton::clicked, this, &CDlgServers::OnRemove);
    connect(m_ui->IDC_SELECT, &QPushButton::clicked, this, &CDlgServers::OnSelect);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgServers::OnClose);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &CDlgServers::UpdateButtons);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (SelectedRow() > 0)
            OnEdit();
    });
}

CDlgServers::~CDlgServers() = default;

QTreeWidget* CDlgServers::List() const { return m_ui->IDC_SERVER_LIST; }

// Rebuilds all rows from m_list and selects the given one. A row out of range selects nothing, and
// UpdateButtons then disables the buttons that need a selection.
void CDlgServers::ShowRows(int selectRow)
{
    QTreeWidget* list = m_ui->IDC_SERVER_LIST;
    list->clear();
    for (const auto& row : m_list.Rows())
        new QTreeWidgetItem(list,
            { QString::fromStdU16String(row.description), QString::fromStdU16String(row.address),
                QString::fromStdU16String(row.port) });
    if (selectRow >= 0 && selectRow < list->topLevelItemCount()) {
        list->setCurrentItem(list->topLevelItem(selectRow));
        list->scrollToItem(list->topLevelItem(selectRow));
    }
    UpdateButtons();
}

int CDlgServers::SelectedRow() const
{
    const auto selected = m_ui->IDC_SERVER_LIST->selectedItems();
    return selected.isEmpty() ? -1 : m_ui->IDC_SERVER_LIST->indexOfTopLevelItem(selected.front());
}

// Row 0 is the built-in entry. With no selection (-1) all three buttons are off, with row 0 only
// Select is on, and from row 1 all three are on.
void CDlgServers::UpdateButtons()
{
    const int row = SelectedRow();
    m_ui->IDC_REMOVE_SERVER->setEnabled(row > 0);
    m_ui->IDC_EDIT_SERVER->setEnabled(row > 0);
    m_ui->IDC_SELECT->setEnabled(row >= 0);
}

void CDlgServers::OnAdd()
{
    // A new entry starts with port 80 filled in. A missing editor counts as a cancel.
    auto entry = m_editor ? m_editor({ u"", u"", u"80" }, u"") : std::nullopt;
    if (!entry)
        return;
    m_list.Add(*entry);
    ShowRows(static_cast<int>(m_list.Rows().size()) - 1);
}

void CDlgServers::OnSearch()
{
    auto found = m_search ? m_search() : std::nullopt;
    if (!found)
        return;
    // A found server whose description is already in the list is refused with a message, and the
    // list stays unchanged.
    if (m_list.Find(found->description) >= 0) {
        if (m_message)
            m_message(this, IDS_DESCRIPTION_EXISTS);
        return;
    }
    m_list.Add(*found);
    ShowRows(static_cast<int>(m_list.Rows().size()) - 1);
}

void CDlgServers::OnEdit()
{
    const int row = SelectedRow();
    // The double click and the button already keep row 0 out, but OnEdit is public, so the row is
    // tested here too.
    if (row <= 0 || !m_editor)
        return;
    const SServerEntry current = m_list.Rows()[static_cast<size_t>(row)];
    auto entry = m_editor(current, current.description);
    if (!entry)
        return;
    m_list.Replace(row, *entry);
    ShowRows(row);
}

void CDlgServers::OnRemove()
{
    // The row may be -1 or 0 here; the view is rebuilt only if Remove reports that an entry went.
    if (m_list.Remove(SelectedRow()))
        ShowRows(0);
}

void CDlgServers::OnSelect()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The choice is recorded before OnClose, which ends the dialog as rejected if the list was not
    // changed. A caller must therefore test Selected() as well as the result of exec().
    m_chosen = m_list.Rows()[static_cast<size_t>(row)].description;
    m_selected = true;
    OnClose();
}

void CDlgServers::OnClose()
{
    if (!m_list.Modified()) {
        reject();
        return;
    }
    m_list.Save(m_settings);
    accept();
}

// The port column takes 50 pixels and the other two share the rest, the address 20 wider. A width
// of 450 gives 190, 210 and 50. The viewport has its real width only once the dialog is laid out,
// hence not in the constructor.
void CDlgServers::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTreeWidget* list = m_ui->IDC_SERVER_LIST;
    const int width = list->viewport()->width();
    list->setColumnWidth(0, (width - 50) / 2 - 10);
    list->setColumnWidth(1, (width - 50) / 2 + 10);
    list->setColumnWidth(2, 50);
}
