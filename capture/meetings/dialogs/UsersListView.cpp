/*
 * Turns a list of participants into sorted tree rows and works out which host commands fit a
 * selection. SetParticipants and OnHeaderClicked both end in Refill, which rebuilds the rows from
 * m_entries in the order m_order gives. Each row carries its user id as item data, and the
 * selection methods identify participants by that id, since row positions change with every sort.
 * CommandsFor is independent of the widget and works on the entries and ids passed to it.
 */
#include "capture/meetings/dialogs/UsersListView.h"

#include "capture/meetings/MeetingStrings.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace kavro::meetings;

namespace {

QString UsersListText(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

// "%1" for a name, "%1!d!" for a count.
QString Filled(int id, const QString& value)
{
    QString text = UsersListText(id);
    // The longer placeholder goes first because it contains the shorter one; the other way round,
    // a count of 3 would come out as "3!d!".
    text.replace(QStringLiteral("%1!d!"), value);
    text.replace(QStringLiteral("%1"), value);
    return text;
}

// Formats a time in the local short format without seconds, so "HH:mm:ss" shows as "HH:mm".
QString TimeOfDay(std::time_t at)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(at).time(), format);
}

} // namespace

// Splits the selected participants into those who may annotate and those who may not, then words
// the commands by the two counts. With the own entry and one annotating participant selected, the
// counts are 1 and 0: the right command names that participant and makes them view only, and
// dismiss names them too.
SUserCommands kavro::meetings::CommandsFor(
    const std::vector<SUserListEntry>& entries, const std::vector<std::uint16_t>& selected, bool hosting, bool playing)
{
    SUserCommands commands;
    int interactive = 0;
    int viewOnly = 0;
    QString name;
    for (std::uint16_t id : selected) {
        const auto it = std::find_if(
            entries.begin(), entries.end(), [id](const SUserListEntry& e) { return e.row.userId == id; });
        // Ids that are no longer in the list are dropped like the own entry, so a stale selection
        // cannot enable a command.
        if (it == entries.end() || it->own)
            continue;
        commands.others.push_back(id);
        (it->row.mayAnnotate ? interactive : viewOnly) += 1;
        // Holds the last match, which is enough because the texts use the name only when exactly
        // one participant counts.
        name = it->row.name;
    }
    commands.rightText = UsersListText(IDS_SET_VIEW_ONLY);
    if (hosting && !playing) {
        if (interactive == 1 && viewOnly == 0)
            commands.rightText = Filled(IDS_SET_VIEW_ONLY_ONE, name);
        else if (interactive >= 2 && viewOnly == 0)
            commands.rightText = Filled(IDS_SET_VIEW_ONLY_SEVERAL, QString::number(interactive));
        else if (interactive == 0 && viewOnly == 1)
            commands.rightText = Filled(IDS_SET_INTERACTIVE_ONE, name);
        else if (interactive == 0 && viewOnly >= 2)
            commands.rightText = Filled(IDS_SET_INTERACTIVE_SEVERAL, QString::number(viewOnly));
        // True only when one kind is selected: counts of 2 and 0 enable the command, while 1 and 1
        // or 0 and 0 leave it disabled with the general text set above.
        commands.rightEnabled = (interactive == 0) != (viewOnly == 0);
        commands.makeViewOnly = interactive > 0;
    }
    const size_t count = commands.others.size();
    // Playing does not matter here, unlike for the right command; hosting and one participant
    // besides the own entry are enough.
    commands.dismissEnabled = hosting && count > 0;
    if (!commands.dismissEnabled)
        commands.dismissText = UsersListText(IDS_DISMISS);
    else if (count == 1)
        commands.dismissText = Filled(IDS_DISMISS_ONE, name);
    else
        commands.dismissText = Filled(IDS_DISMISS_SEVERAL, QString::number(count));
    return commands;
}

CWB2UsersListView::CWB2UsersListView(QWidget* parent)
    : QWidget(parent)
    , m_list(new QTreeWidget(this))
{
    m_list->setObjectName(QStringLiteral("IDC_USERS_LIST"));
    m_list->setProperty("controlId", kListId);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAlternatingRowColors(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHeaderLabels({ QStringLiteral("Participant Name"), QStringLiteral("May Annotate"),
        QStringLiteral("Connected At"), QStringLiteral("IP Address"), QStringLiteral("Notes") });
    QHeaderView* header = m_list->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(20);
    header->setStretchLastSection(true);
    const int widths[] = { 170, 90, 120, 100 };
    for (int i = 0; i < 4; ++i)
        header->resizeSection(i, widths[i]);
    connect(header, &QHeaderView::sectionClicked, this, &CWB2UsersListView::OnHeaderClicked);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CWB2UsersListView::SelectionChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { emit ContextMenuRequested(m_list->viewport()->mapToGlobal(at)); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    Refill();
}

CWB2UsersListView::~CWB2UsersListView() = default;

void CWB2UsersListView::SetParticipants(std::vector<SUserListEntry> entries, bool inMeeting)
{
    // Unchanged input leaves the rows alone, so frequent calls do not rebuild the list or disturb
    // its scroll position.
    if (m_filled && entries == m_entries && inMeeting == m_inMeeting)
        return;
    m_entries = std::move(entries);
    m_inMeeting = inMeeting;
    Refill();
}

void CWB2UsersListView::OnHeaderClicked(int column)
{
    // The clamp keeps the cast within the five columns, 0 to 4.
    m_order.OnHeaderClicked(static_cast<EParticipantColumn>(std::clamp(column, 0, 4)));
    Refill();
}

void CWB2UsersListView::Refill()
{
    m_filled = true;
    // Has to be read before clear() below, which removes the items that hold the selection.
    const std::vector<std::uint16_t> selected = SelectedUsers();
    std::vector<const SUserListEntry*> rows;
    for (const SUserListEntry& entry : m_entries)
        rows.push_back(&entry);
    // Sorts pointers into m_entries, so the entries keep their given order, and rows that compare
    // equal stay in that order.
    std::stable_sort(rows.begin(), rows.end(),
        [this](const SUserListEntry* a, const SUserListEntry* b) { return m_order(a->row, b->row); });
    // Clearing and reselecting would otherwise emit SelectionChanged repeatedly. The signal stays
    // silent even if a selected participant has left, so a caller that depends on the selection
    // has to read it again after a refill.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const SUserListEntry* entry : rows) {
        auto* item = new QTreeWidgetItem(m_list);
        // Every text is shown as it is: a name never becomes markup.
        item->setText(0, entry->organizer ? entry->row.name + QStringLiteral(" [organizer]") : entry->row.name);
        if (entry->organizer) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        item->setText(1, entry->row.mayAnnotate ? QStringLiteral("\u270E") : QStringLiteral("\u2014"));
        item->setToolTip(1, UsersListText(entry->row.mayAnnotate ? IDS_PARTICIPANT_YES : IDS_PARTICIPANT_NO));
        item->setTextAlignment(1, Qt::AlignCenter);
        // A connection time of 0 leaves the cell empty instead of showing the time of day of the
        // epoch.
        if (m_inMeeting && entry->row.connectedAt != 0)
            item->setText(2, TimeOfDay(entry->row.connectedAt));
        if (m_inMeeting)
            item->setText(3, entry->row.address);
        item->setText(4, entry->row.notes);
        // SelectedUsers, SelectUsers and ShownOrder read the id back from this column and role.
        item->setData(0, Qt::UserRole, entry->row.userId);
        if (std::find(selected.begin(), selected.end(), entry->row.userId) != selected.end())
            item->setSelected(true);
    }
    // The tree's own sorting is not switched on, so the arrow is set by hand to match m_order.
    m_list->header()->setSortIndicator(
        static_cast<int>(m_order.Column()), m_order.Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::vector<std::uint16_t> CWB2UsersListView::SelectedUsers() const
{
    std::vector<std::uint16_t> ids;
    // Returns ids in row order and stops at 1000 of them.
    for (int i = 0; i < m_list->topLevelItemCount() && ids.size() < 1000; ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->isSelected())
            ids.push_back(static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt()));
    }
    return ids;
}

// Replaces the selection: rows whose id is not in ids are deselected, and an empty ids clears it.
// Signals are not blocked here, so SelectionChanged follows when the selection changes.
void CWB2UsersListView::SelectUsers(const std::vector<std::uint16_t>& ids)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const auto id = static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt());
        item->setSelected(std::find(ids.begin(), ids.end(), id) != ids.end());
    }
}

std::vector<std::uint16_t> CWB2UsersListView::ShownOrder() const
{
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        ids.push_back(static_cast<std::uint16_t>(m_list->topLevelItem(i)->data(0, Qt::UserRole).toUInt()));
    return ids;
}
