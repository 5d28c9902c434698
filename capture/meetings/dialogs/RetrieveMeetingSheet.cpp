/*
 * Searches a meeting server's archive and retrieves, edits or deletes the meetings found. Each
 * command saves the server shown in the box, sets m_running to the list it concerns (or null),
 * disables the buttons and starts m_exchange. The exchange answers through callbacks: OnFound
 * makes placeholder rows, OnRow fills them, OnDeleted and OnChanged adjust them, and OnFinished
 * enables the buttons again. A retrieval goes on from OnReadyToDownload to m_download, and
 * OnDownloadFinished then disposes of the temporary file. Closing the sheet goes through reject,
 * which cancels both.
 */
#include "capture/meetings/dialogs/RetrieveMeetingSheet.h"

#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/dialogs/ArchiveDialogs.h"
#include "capture/meetings/dialogs/DlgWithServerSelection.h"
#include "platform/ui/DialogHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using namespace kavro::meetings;

namespace {

// Seconds in a day of 24 hours. A calendar day on which the clocks change is longer or shorter,
// which RunRecentSearch corrects for after stepping back by whole days.
constexpr std::time_t kSheetDay = 86400;

QString SheetText(int id) { return QString::fromStdU16String(LoadArchiveString(id)); }

// Gives a widget its object name and numeric id and returns the same pointer with its own type, so
// a control can be made, tagged and assigned in one expression.
template <class W> W* SheetControl(W* widget, const char* name, int id)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", id);
    return widget;
}

// A time of zero or less counts as "no date" and gives an empty cell.
QString DateCell(std::time_t t) { return t > 0 ? QString::fromStdU16String(DateText(t)) : QString(); }

// The person's choice for a retrieved meeting: open it, or save it to a file.
CRetrieveMeetingSheet::SDone ChooseDone(QWidget* parent)
{
    // Lives on the stack for the length of exec. The widgets made below without a parent get this
    // dialog as theirs through the layout, and are deleted with it.
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Retrieving Archived Meeting"));
    dialog.setProperty("controlId", 415);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QObject::tr("The meeting has been retrieved from the server.")));
    layout->addWidget(new QLabel(QObject::tr("Would you like to:")));
    auto* open = new QRadioButton(QObject::tr("&Open the meeting"));
    auto* save = new QRadioButton(QObject::tr("&Save the meeting to the file:"));
    auto* path = new QLineEdit;
    auto* browse = new QPushButton(QObject::tr("&Browse..."));
    open->setChecked(true);
    path->setEnabled(false);
    browse->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(path);
    row->addWidget(browse);
    layout->addWidget(open);
    layout->addWidget(save);
    layout->addLayout(row);
    // "Open" is checked at the start, so the path and its button begin disabled and follow the
    // "Save" choice from here on.
    QObject::connect(save, &QRadioButton::toggled, &dialog, [=](bool on) {
        path->setEnabled(on);
        browse->setEnabled(on);
    });
    // Capturing by reference works because the dialog runs inside this function's exec, while the
    // locals still exist.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getSaveFileName(&dialog, QString(), QString(), QString());
        // A cancelled file dialog keeps the path already typed. A chosen path without a dot gets
        // the extension, so "/tmp/report" becomes "/tmp/report.qsa", while "/tmp/report.txt" stays
        // as it is.
        if (!chosen.isEmpty())
            path->setText(chosen.endsWith(QLatin1String(".qsa")) || chosen.contains('.') ? chosen : chosen + ".qsa");
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Returned with its default values when the dialog is not accepted.
    CRetrieveMeetingSheet::SDone done;
    if (dialog.exec() != QDialog::Accepted)
        return done;
    // The path is passed on for either choice; OnDownloadFinished reads it just for saving.
    done.choice = open->isChecked() ? CRetrieveMeetingSheet::SDone::kOpen : CRetrieveMeetingSheet::SDone::kSave;
    done.path = path->text();
    return done;
}

} // namespace

// Returns nothing on cancel, but an empty string when OK is pressed on an empty field.
// SelectedMeeting gives up on the first and goes on with the second.
std::optional<QString> CRetrieveMeetingSheet::AskForSecret(QWidget* parent, const QString& prompt, const QString& label)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Archive Meeting Access"));
    dialog.setProperty("controlId", 416);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(SheetControl(new QLabel(prompt), "IDC_ACCESS_PROMPT", 1339));
    auto* row = new QHBoxLayout;
    auto* field = SheetControl(new QLineEdit, "IDC_ACCESS_SECRET", 1192);
    field->setEchoMode(QLineEdit::Password);
    auto* name = SheetControl(new QLabel(label), "IDC_ACCESS_LABEL", 1364);
    name->setBuddy(field);
    row->addWidget(name);
    row->addWidget(field, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

// The state of one result list, used for both the recent page and the full search. A tree item and
// its entry in "rows" belong together by meeting id: the item is there as soon as the server names
// the id, the entry when its data arrives. Items hold a reference to "rows", so the struct must
// not move while the list has items.
struct CRetrieveMeetingSheet::SListPage {
    QTreeWidget* list = nullptr;
    QLabel* count = nullptr;
    std::map<uint32_t, SArchiveRow> rows; // by id; no entry: no data yet
    uint32_t total = 0;
    uint32_t shown = 0;
    int sortColumn = -1; // none
    bool ascending = true;
    // The server sorts: a new order asks it again when it found more than it listed.
    bool serverSorts = false;
    // Looks through the items by the id kept in column 0, because sorting changes their positions.
    // Gives null for an id that is not listed.
    QTreeWidgetItem* Find(uint32_t id) const
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toUInt() == id)
                return list->topLevelItem(i);
        return nullptr;
    }
    // "total" is what the server found and "shown" what it listed. With both at zero the label is
    // emptied instead of reporting no meetings, which suits a search that has just begun.
    void SetCount(uint32_t t, uint32_t s)
    {
        total = t;
        shown = s;
        count->setText(t || s ? SheetText(IDS_ARCHIVE_FOUND_COUNT)
                                    .replace(QStringLiteral("%1!d!"), QString::number(t))
                                    .replace(QStringLiteral("%2!d!"), QString::number(s))
                              : QString());
    }
    // Moves the arrow in the header without sorting the rows. That is enough while the list is
    // empty or about to be asked for again.
    void ShowOrder()
    {
        list->header()->setSortIndicatorShown(sortColumn >= 0);
        if (sortColumn >= 0)
            list->header()->setSortIndicator(sortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // Sorts the rows at hand, once. Automatic sorting is not turned on for the list, so later
    // changes of cells do not move rows by themselves.
    void Sort()
    {
        ShowOrder();
        if (sortColumn >= 0)
            list->sortItems(sortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
};

namespace {

// A listed meeting: sizes and dates sort by value, names and owners by their text; a row still
// without its data sorts with the others as equal.
class CMeetingRow : public QTreeWidgetItem {
public:
    // Passing the list as parent appends the row to it and gives it the ownership. Until OnRow
    // brings the data, the row shows a placeholder text.
    CMeetingRow(const std::map<uint32_t, SArchiveRow>& rows, QTreeWidget* list, uint32_t id)
        : QTreeWidgetItem(list, { SheetText(IDS_ARCHIVE_PLACEHOLDER_ROW) })
        , m_rows(rows)
    {
        // Find, the comparison below and SelectedMeeting all identify a row by this value.
        setData(0, Qt::UserRole, id);
    }
    // Called by Qt while it sorts. The column comes from the list, and the values from the shared
    // map rather than from the formatted cells.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto a = m_rows.find(data(0, Qt::UserRole).toUInt());
        const auto b = m_rows.find(other.data(0, Qt::UserRole).toUInt());
        if (a == m_rows.end() || b == m_rows.end())
            return false;
        switch (treeWidget()->sortColumn()) {
        // Name and owner are compared by character code, so upper case "Z" comes before lower case
        // "a".
        case 0:
        case 2:
            return text(treeWidget()->sortColumn()) < other.text(treeWidget()->sortColumn());
        case 1:
            return a->second.size < b->second.size;
        case 3:
            return a->second.archived < b->second.archived;
        case 4: // a meeting kept until deleted expires last
            return Expiry(a->second) < Expiry(b->second);
        default:
            return false;
        }
    }

private:
    static std::time_t Expiry(const SArchiveRow& row)
    {
        // An expiry of zero or less means "until deleted". Turned into the largest time, it comes
        // after each real date in ascending order.
        return row.record.expiry > 0 ? row.record.expiry : std::numeric_limits<std::time_t>::max();
    }
    // A reference, not a copy: the row is made before its data exists, and an entry added to the
    // map later is found by the next sort.
    const std::map<uint32_t, SArchiveRow>& m_rows;
};

// The period of the last recent-meetings search, for every sheet of this run.
int g_recentPeriod = 0;

} // namespace

CRetrieveMeetingSheet::CRetrieveMeetingSheet(IServerSettingsStore& settings, Opener opener, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_open(std::move(opener))
    , m_message([](QWidget* p, const QString& text) {
        QMessageBox::information(p, QApplication::applicationDisplayName(), text);
    })
    , m_question([](QWidget* p, const QString& text) {
        // "No" is the default button, so Enter pressed without reading does not confirm a deletion
        // or the sending of a secret in clear text.
        return QMessageBox::question(
                   p, QApplication::applicationDisplayName(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    })
    , m_chooseDone(&ChooseDone)
    , m_askSecret(&CRetrieveMeetingSheet::AskForSecret)
    , m_editor([](QWidget* p, CArchiveCommandsSender& sender, SMeetingRecord& record, uint16_t& changes) {
        // The changes are handed back just when the dialog was accepted; a false result tells the
        // caller that nothing was edited.
        CChangeArchivedMeeting dialog(sender, record, p);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        changes = dialog.Changes();
        return true;
    })
    , m_exchange(std::make_unique<CArchiveExchange>(
          static_cast<IMeetingSettings*>(&settings), static_cast<CArchiveExchange::IPage&>(*this)))
    , m_download(std::make_unique<CArchiveDownload>([this](int percent) { m_progress->setValue(percent); },
          [this](CArchiveDownload::EResult result, const std::string& path) { OnDownloadFinished(result, path); }))
{
    setWindowTitle(tr("Retrieve Archived Meeting"));
    auto* layout = new QVBoxLayout(this);
    auto* serverRow = new QHBoxLayout;
    auto* serverLabel = new QLabel(tr("Meeting &server:"));
    // Not "This PC": the server a meeting hosted here starts keeps no archive.
    m_server = new CDlgWithServerSelection(settings, false, LoadMeetingString(IDS_BUILT_IN_SERVER), nullptr, false);
    serverLabel->setBuddy(m_server->Combo());
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(m_server, 1);
    layout->addLayout(serverRow);
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);
    // The order of the tabs carries meaning: ShowPage, ActiveList and the help templates below use
    // the tab index as the page number. A page added or moved here must be changed there too.
    BuildRecentPage();
    BuildByNamePage();
    BuildSearchPage();
    m_status = SheetControl(new QLabel, "IDC_STATUS", 1329);
    // The download's progress callback, made in the initializer list, writes to this bar, so it
    // must exist before a download is started.
    m_progress = SheetControl(new QProgressBar, "IDC_PROGRESS", 1331);
    m_progress->setRange(0, 100);
    m_progress->hide();
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    // The command buttons are made after the pages, whose setup already calls
    // UpdateCommandButtons; that method returns early as long as this pointer is null.
    m_searchButton = SheetControl(new QPushButton(tr("Refresh")), "ID_SEARCH", 45510);
    m_retrieveButton = SheetControl(new QPushButton(tr("&Retrieve...")), "ID_RETRIEVE", 45511);
    m_editButton = SheetControl(new QPushButton(tr("&Edit...")), "ID_EDIT", 45512);
    m_deleteButton = SheetControl(new QPushButton(tr("&Delete...")), "ID_DELETE", 45513);
    auto* close = SheetControl(new QPushButton(tr("Close")), "IDCANCEL", 2);
    for (QPushButton* b : { m_searchButton, m_retrieveButton, m_editButton, m_deleteButton, close })
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { OnSearchCommand(); });
    connect(m_retrieveButton, &QPushButton::clicked, this, [this] { OnRetrieveCommand(); });
    connect(m_editButton, &QPushButton::clicked, this, [this] { OnEditCommand(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { OnDeleteCommand(); });
    // Close takes the same way as Escape, so running work is cancelled in both cases.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { UpdateCommandButtons(); });
    // No Help button on the sheet; F1 gives the help of the page shown.
    ConnectDialogHelp(*this, [this] {
        static constexpr UINT kPageTemplates[] = { 418, 412, 413 }; // recent, by name, full search
        const int page = m_tabs->currentIndex();
        // No current tab, or an index beyond the table, falls back to the help of the recent page.
        return page >= 0 && page < 3 ? kPageTemplates[page] : kPageTemplates[0];
    });
    resize(660, 600);
    UpdateCommandButtons();
    // The recent page opens with a search of its period.
    QMetaObject::invokeMethod(
        this, [this] { OnSearchCommand(); }, Qt::QueuedConnection);
}

// Defaulted here and not in the class, because deleting an SListPage needs the full type, which is
// defined in this file.
CRetrieveMeetingSheet::~CRetrieveMeetingSheet() = default;

// Saves the server chosen in the box to the settings. The exchange was given the same settings, so
// each command calls this before starting it. The callers treat false as "stop", though at present
// the result is true in each case.
bool CRetrieveMeetingSheet::UseServerInBox()
{
    m_server->Save();
    return true;
}

namespace {

// Makes the list used by both result pages. The column order is relied on elsewhere: OnRow and
// OnChanged fill the cells by number, the row comparison switches on it, and the server's sort
// keys are looked up by it.
QTreeWidget* MeetingList()
{
    auto* list = SheetControl(new QTreeWidget, "IDC_MEETING_LIST", 1330);
    list->setHeaderLabels({ QObject::tr("Meeting Name"), QObject::tr("Size"), QObject::tr("Owner"),
        QObject::tr("Archived"), QObject::tr("Expires") });
    list->setRootIsDecorated(false);
    // With Qt's own sorting off, a click on a header has to be made to count, so that OnSortColumn
    // gets it.
    list->header()->setSectionsClickable(true);
    // The commands work on one meeting; SelectedMeeting takes the first selected row.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

void CRetrieveMeetingSheet::BuildRecentPage()
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = SheetControl(new QGroupBox(tr("&Archived Meetings")), "IDC_ARCHIVED_GROUP", 1342);
    pageLayout->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    m_period = SheetControl(new QComboBox, "IDC_PERIOD", 1349);
    // The periods come as one text separated by commas. Their order has to match the cases in
    // RunRecentSearch, which works with the index.
    m_period->addItems(SheetText(IDS_ARCHIVE_RECENT_PERIODS).split(','));
    m_period->setCurrentIndex(g_recentPeriod);
    layout->addWidget(m_period);
    m_recent = std::make_unique<SListPage>();
    m_recent->list = MeetingList();
    m_recent->count = SheetControl(new QLabel, "IDC_FOUND_COUNT", 1338);
    // Column 3 is the archive date.
    m_recent->sortColumn = 3; // the latest first
    m_recent->ascending = false;
    m_recent->serverSorts = true;
    m_recent->ShowOrder();
    layout->addWidget(m_recent->list);
    layout->addWidget(m_recent->count);
    m_tabs->addTab(page, tr("Recent Meetings"));
    // The activated signal comes when the person picks an entry, even the same one again, and not
    // from the setCurrentIndex above. Building the page therefore starts no search.
    connect(m_period, &QComboBox::activated, this, [this] { OnSearchCommand(); });
    connect(m_recent->list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommandButtons(); });
    connect(m_recent->list->header(), &QHeaderView::sectionClicked, this,
        [this](int column) { OnSortColumn(*m_recent, column); });
    connect(m_recent->list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRetrieveCommand(); });
}

// Builds the criteria and the result list of the full search. A criterion takes part when its box
// is checked, and one lambda derives the enabled state of the fields from the boxes.
void CRetrieveMeetingSheet::BuildSearchPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* criteria = SheetControl(new QGroupBox(tr("Search Criteria")), "IDC_CRITERIA_GROUP", 1341);
    layout->addWidget(criteria);
    auto* grid = new QGridLayout(criteria);
    m_byName = SheetControl(new QCheckBox(tr("Search by meeting &name:")), "IDC_BY_NAME", 1318);
    m_searchName = SheetControl(new QLineEdit, "IDC_SEARCH_NAME", 1320);
    m_byOwner = SheetControl(new QCheckBox(tr("Search by &owner name:")), "IDC_BY_OWNER", 1319);
    m_owner = SheetControl(new QLineEdit, "IDC_OWNER", 1193);
    m_caseSensitive = SheetControl(new QCheckBox(tr("C&ase-sensitive search")), "IDC_CASE", 1321);
    m_exact = SheetControl(new QRadioButton(tr("Exact name")), "IDC_EXACT_MATCH", 1322);
    m_startsWith = SheetControl(new QRadioButton(tr("Name starts with")), "IDC_STARTS_WITH", 1323);
    m_contains = SheetControl(new QRadioButton(tr("Name contains")), "IDC_CONTAINS", 1324);
    m_contains->setChecked(true);
    m_byName->setChecked(true);
    grid->addWidget(m_byName, 0, 0);
    grid->addWidget(m_searchName, 0, 1);
    grid->addWidget(m_byOwner, 1, 0);
    grid->addWidget(m_owner, 1, 1);
    grid->addWidget(m_caseSensitive, 2, 1);
    auto* match = new QHBoxLayout;
    for (QRadioButton* way : { m_exact, m_startsWith, m_contains })
        match->addWidget(way);
    match->addStretch(1);
    grid->addLayout(match, 3, 1);
    // The archive date: from a day and time (or from the first meeting, when the from day is
    // unchecked) to a day and time; both start at today, from 00:00 to 23:59.
    m_byDate = SheetControl(new QCheckBox(tr("Searc&h by archiving date/time:")), "IDC_BY_DATE", 1325);
    grid->addWidget(m_byDate, 4, 0, 1, 2);
    // The locale's time, to the minute: the dates a search sends carry no seconds.
    const QString timeFormat
        = QLocale().timeFormat(QLocale::ShortFormat).remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    auto day = [](const char* name, int id) {
        auto* edit = SheetControl(new QDateEdit(QDate::currentDate()), name, id);
        edit->setCalendarPopup(true);
        // The dates a request carries.
        edit->setDateRange(QDate(2000, 1, 1), QDate(2030, 12, 31));
        return edit;
    };
    auto time = [&](const char* name, int id, QTime value) {
        auto* edit = SheetControl(new QTimeEdit(value), name, id);
        edit->setDisplayFormat(timeFormat);
        return edit;
    };
    m_fromLabel = SheetControl(new QLabel(tr("&From:")), "IDC_FROM_LABEL", 1336);
    m_hasFromDay = SheetControl(new QCheckBox, "IDC_FROM_DATE_SET", 1303);
    m_hasFromDay->setChecked(true);
    m_fromDay = day("IDC_FROM_DATE", 1303);
    m_fromTime = time("IDC_FROM_TIME", 1306, QTime(0, 0));
    m_toLabel = SheetControl(new QLabel(tr("&To:")), "IDC_TO_LABEL", 1337);
    m_toDay = day("IDC_TO_DATE", 1304);
    m_toTime = time("IDC_TO_TIME", 1307, QTime(23, 59));
    m_fromLabel->setBuddy(m_fromDay);
    m_toLabel->setBuddy(m_toDay);
    auto* from = new QHBoxLayout;
    from->addWidget(m_hasFromDay);
    from->addWidget(m_fromDay, 1);
    from->addWidget(m_fromTime);
    auto* to = new QHBoxLayout;
    // Indents the "To" row by the width of the "From" check box and the gap after it, so that the
    // two date fields line up.
    to->addSpacing(m_hasFromDay->sizeHint().width() + from->spacing());
    to->addWidget(m_toDay, 1);
    to->addWidget(m_toTime);
    grid->addWidget(m_fromLabel, 5, 0);
    grid->addLayout(from, 5, 1);
    grid->addWidget(m_toLabel, 6, 0);
    grid->addLayout(to, 6, 1);
    auto* results = SheetControl(new QGroupBox(tr("Search Res&ults")), "IDC_RESULTS_GROUP", 1342);
    layout->addWidget(results, 1);
    auto* resultsLayout = new QVBoxLayout(results);
    m_search = std::make_unique<SListPage>();
    m_search->list = MeetingList();
    m_search->count = SheetControl(new QLabel, "IDC_FOUND_COUNT", 1338);
    resultsLayout->addWidget(m_search->count);
    resultsLayout->addWidget(m_search->list);
    m_tabs->addTab(page, tr("Full Search"));
    // Recomputes everything from the four boxes instead of reacting to the one that changed, so it
    // can be called at any time and in any order.
    auto enable = [this] {
        m_searchName->setEnabled(m_byName->isChecked());
        m_owner->setEnabled(m_byOwner->isChecked());
        // Case and way of matching apply to names and owners alike, so one of the two boxes is
        // enough to enable them.
        for (QWidget* w : std::initializer_list<QWidget*> { m_caseSensitive, m_exact, m_startsWith, m_contains })
            w->setEnabled(m_byName->isChecked() || m_byOwner->isChecked());
        const bool byDate = m_byDate->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*> { m_fromLabel, m_hasFromDay, m_toLabel, m_toDay, m_toTime })
            w->setEnabled(byDate);
        // The start day needs both the date criterion and its own box; without its own box the
        // search has no lower limit.
        m_fromDay->setEnabled(byDate && m_hasFromDay->isChecked());
        m_fromTime->setEnabled(byDate && m_hasFromDay->isChecked());
        UpdateCommandButtons();
    };
    for (QCheckBox* box : { m_byName, m_byOwner, m_byDate, m_hasFromDay })
        connect(box, &QCheckBox::toggled, this, enable);
    // The boxes got their first state before the signals were connected, so the fields must be
    // brought in line once by hand.
    enable();
    connect(m_search->list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateCommandButtons(); });
    connect(m_search->list->header(), &QHeaderView::sectionClicked, this,
        [this](int column) { OnSortColumn(*m_search, column); });
    connect(m_search->list, &QTreeWidget::itemDoubleClicked, this, [this] { OnRetrieveCommand(); });
}

// This page has no result list. Its commands take the meeting's name and password from the two
// fields, and ActiveList gives null while it is shown.
void CRetrieveMeetingSheet::BuildByNamePage()
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* group = new QGroupBox(tr("Meeting"));
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);
    auto* grid = new QGridLayout(group);
    m_exactName = SheetControl(new QLineEdit, "IDC_EXACT_NAME", 1320);
    m_exactPassword = SheetControl(new QLineEdit, "IDC_EXACT_PASSWORD", 1192);
    m_exactPassword->setEchoMode(QLineEdit::Password);
    auto* nameLabel = new QLabel(tr("Meeting &name:"));
    auto* passwordLabel = new QLabel(tr("&Password:"));
    nameLabel->setBuddy(m_exactName);
    passwordLabel->setBuddy(m_exactPassword);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_exactName, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_exactPassword, 1, 1);
    m_tabs->addTab(page, tr("By Meeting Name"));
    // The typed name plays the part of a selection here: it decides whether the commands are
    // enabled.
    connect(m_exactName, &QLineEdit::textChanged, this, [this] { UpdateCommandButtons(); });
}

void CRetrieveMeetingSheet::ShowPage(EPage page) { m_tabs->setCurrentIndex(page); }

// Gives null on the page for a meeting's exact name, so the callers have to test the result or
// know that they are on a list page.
CRetrieveMeetingSheet::SListPage* CRetrieveMeetingSheet::ActiveList()
{
    switch (m_tabs->currentIndex()) {
    case kRecent:
        return m_recent.get();
    case kSearch:
        return m_search.get();
    default:
        return nullptr;
    }
}

// Brings the buttons in line with the page, its selection and m_enabled. It is called after each
// change of one of these, so no other place needs to enable a button itself.
void CRetrieveMeetingSheet::UpdateCommandButtons()
{
    if (!m_searchButton)
        return; // the pages are being built
    const int page = m_tabs->currentIndex();
    m_searchButton->setVisible(page != kByName);
    m_searchButton->setText(page == kRecent ? tr("Refresh") : tr("Search"));
    // A row on the list pages, a name that is more than blanks on the page without a list.
    bool selected = false;
    if (SListPage* list = ActiveList())
        selected = !list->list->selectedItems().isEmpty();
    else
        selected = !m_exactName->text().trimmed().isEmpty();
    // The recent page can be searched at any time, as its period is its criterion. The full search
    // needs at least one checked box.
    const bool searchable = page == kRecent || m_byName->isChecked() || m_byOwner->isChecked() || m_byDate->isChecked();
    m_searchButton->setEnabled(m_enabled && searchable);
    for (QPushButton* b : { m_retrieveButton, m_editButton, m_deleteButton })
        b->setEnabled(m_enabled && selected);
}

void CRetrieveMeetingSheet::EnableCommands(bool enable)
{
    // Off from the start of a command to its end. The buttons come back on just as far as the page
    // and selection allow.
    m_enabled = enable;
    UpdateCommandButtons();
}

void CRetrieveMeetingSheet::reject()
{
    // A running download is ended with the sheet; its half-written file goes with it.
    m_download->Cancel();
    // The exchange reports into this sheet, so it is stopped before the dialog closes.
    m_exchange->Cancel();
    QDialog::reject();
}

// Shared start of both searches. The old results go at once, so rows of an earlier search cannot
// be taken for the new ones. m_running is set before Search, so that whatever the exchange reports
// finds its list.
void CRetrieveMeetingSheet::RunSearch(SListPage& page, const SNetMsg165& query)
{
    page.list->clear();
    page.rows.clear();
    page.SetCount(0, 0);
    m_running = &page;
    EnableCommands(false);
    m_exchange->Search(query);
}

void CRetrieveMeetingSheet::OnSearchCommand()
{
    // A search replaces a running command, but never a download under way.
    if (m_download->IsRunning())
        return;
    if (m_tabs->currentIndex() == kRecent) {
        RunRecentSearch();
        return;
    }
    // The page for an exact name has no search. The call queued by the constructor can arrive here
    // if that page was shown first.
    if (m_tabs->currentIndex() != kSearch)
        return;
    const bool byName = m_byName->isChecked();
    const bool byOwner = m_byOwner->isChecked();
    const bool byDate = m_byDate->isChecked();
    if (!byName && !byOwner && !byDate) {
        m_message(this, SheetText(IDS_ARCHIVE_NO_SEARCH));
        return;
    }
    // The checks run before the server is saved and before the old results are cleared, so a
    // refused search changes neither.
    if (byName && m_searchName->text().isEmpty()) {
        m_message(this, SheetText(IDS_ARCHIVE_NAME_EMPTY));
        m_searchName->setFocus();
        return;
    }
    if (byOwner && m_owner->text().isEmpty()) {
        m_message(this, SheetText(IDS_ARCHIVE_OWNER_EMPTY));
        m_owner->setFocus();
        return;
    }
    SNetMsg165 query;
    query.now = SNetPackedDate::FromTime(std::time(nullptr));
    if (byDate) {
        // Joins day and time as local time and drops the seconds, to match the precision of the
        // fields.
        auto at = [](const QDate& day, const QTime& time) {
            return static_cast<std::time_t>(QDateTime(day, QTime(time.hour(), time.minute())).toSecsSinceEpoch());
        };
        const std::time_t to = at(m_toDay->date(), m_toTime->time());
        // Without a start day the query's "from" is left as it was made, and just the end is
        // filled in below.
        const std::optional<std::time_t> from = m_hasFromDay->isChecked()
            ? std::optional<std::time_t>(at(m_fromDay->date(), m_fromTime->time()))
            : std::nullopt;
        // Equal times are accepted: 10:00 to 10:00 on one day goes through, 10:00 to 09:00 is
        // refused.
        if (from && *from > to) {
            m_message(this, SheetText(IDS_ARCHIVE_FROM_AFTER_TO));
            m_fromDay->setFocus();
            return;
        }
        query.flags |= archive::kByDate;
        if (from)
            query.from = SNetPackedDate::FromTime(*from);
        query.to = SNetPackedDate::FromTime(to);
    }
    // Every command goes to the server the box shows, which becomes the last one joined.
    if (!UseServerInBox())
        return;
    if (byName) {
        query.flags |= archive::kByName;
        query.name = m_searchName->text().toStdU16String();
    }
    if (byOwner) {
        query.flags |= archive::kByOwner;
        query.owner = m_owner->text().toStdU16String();
    }
    // An exact match adds no flag. The three buttons exclude each other, so at most one of the two
    // values is added.
    if (m_contains->isChecked())
        query.flags |= 0x4400;
    else if (m_startsWith->isChecked())
        query.flags |= 0x2200;
    if (m_caseSensitive->isChecked())
        query.flags |= 0x1100;
    RunSearch(*m_search, query);
}

// Turns the chosen period into a date range that ends just after now, and asks the server for it
// in the order shown by the list's header.
void CRetrieveMeetingSheet::RunRecentSearch()
{
    if (!UseServerInBox())
        return;
    // Kept beyond this sheet, so the next one opens with the same period.
    g_recentPeriod = m_period->currentIndex();
    const std::time_t now = std::time(nullptr);
    const std::time_t today = DateOf(now);
    std::tm parts {};
    localtime_r(&today, &parts);
    // 0 Monday .. 6 Sunday, as tm_wday counts from Sunday.
    const int firstDay = static_cast<int>(QLocale().firstDayOfWeek()) - 1;
    // "Today" is the period at index 0 and the fallback; the cases below move the start further
    // back.
    std::time_t from = today;
    switch (m_period->currentIndex()) {
    case 1: // this week
        // Days since the week began. On a Wednesday tm_wday is 3: with weeks from Monday (3 + 6 -
        // 0) % 7 gives 2 days back, with weeks from Sunday (3 + 6 - 6) % 7 gives 3. Adding 6 keeps
        // the left side from going below zero.
        from = today - ((parts.tm_wday + 6 - firstDay) % 7) * kSheetDay;
        break;
    case 2:
        // Back to the first of the month: on the 15th that is 14 days, on the 1st none.
        from = today - (parts.tm_mday - 1) * kSheetDay;
        break;
    case 3:
        from = today - 7 * kSheetDay;
        break;
    case 4:
        from = today - 30 * kSheetDay;
        break;
    case 5:
        from = today - 60 * kSheetDay;
        break;
    case 6:
        from = today - 90 * kSheetDay;
        break;
    default:
        break;
    }
    // The server's sort keys of the columns: name, size, owner, archive date, expiry.
    static const uint8_t kSortKey[] = { 1, 4, 2, 3, 5 };
    SNetMsg165 query;
    query.now = SNetPackedDate::FromTime(now);
    query.flags = archive::kByDate;
    // The steps back were 24 hours each, so across a change of the clocks "from" can be an hour
    // off midnight, for example at 23:00 of the day before. Half a day more lands near noon of the
    // intended day, from which DateOf finds the day itself.
    query.from = SNetPackedDate::FromTime(DateOf(from + kSheetDay / 2));
    // One hour beyond now, so a meeting that the server dated slightly ahead of this computer's
    // clock is still in the range.
    query.to = SNetPackedDate::FromTime(now + 3600);
    const int column = m_recent->sortColumn;
    // The column's number is not the server's key: size is column 1 but key 4. No sort column
    // gives 0, and then no direction is sent either.
    query.sortKey = column >= 0 && column < 5 ? kSortKey[column] : 0;
    query.descending = query.sortKey && !m_recent->ascending ? 1 : 0;
    m_recent->count->clear();
    RunSearch(*m_recent, query);
}

// A click on the current column turns its order round; another column starts ascending. After that
// either the server is asked again or the rows at hand are sorted.
void CRetrieveMeetingSheet::OnSortColumn(SListPage& page, int column)
{
    if (column == page.sortColumn) {
        page.ascending = !page.ascending;
    } else {
        page.sortColumn = column;
        page.ascending = true;
    }
    // What the server found beyond the rows listed may come first in the new order; a command
    // under way is left to end first.
    if (page.serverSorts && page.total > page.shown && !IsBusy()) {
        // Just the arrow is set here, since the new search clears the rows and the server delivers
        // them in the new order.
        page.ShowOrder();
        RunRecentSearch();
        return;
    }
    // Enough when the list holds all that was found, as with 40 found and 40 listed, and for the
    // full search in each case. If rows are still coming in, OnRow sorts once more by the same
    // column.
    page.Sort();
}

// Fills in the selected meeting and the secret its record asks for. False means that the command
// should stop, because nothing is selected or the prompt was cancelled. True with an empty secret
// means that none was needed, none was typed, or the record is not here yet.
bool CRetrieveMeetingSheet::SelectedMeeting(bool needCode, uint32_t& id, QString& name, QString& secret)
{
    SListPage* page = ActiveList();
    const QList<QTreeWidgetItem*> selected = page ? page->list->selectedItems() : QList<QTreeWidgetItem*>();
    if (selected.isEmpty()) {
        QApplication::beep();
        return false;
    }
    id = selected.front()->data(0, Qt::UserRole).toUInt();
    name = selected.front()->text(0);
    secret.clear();
    // Without the record it is not known whether a password is needed, so the command goes on
    // without asking.
    auto entry = page->rows.find(id);
    if (entry == page->rows.end())
        return true;
    const SMeetingRecord& record = entry->second.record;
    // Editing and deleting pass needCode, and then a security code counts as well as a password;
    // retrieving asks just for a password.
    const bool ask = needCode ? (record.passwordRequired || record.codeRequired) : record.passwordRequired;
    if (!ask)
        return true;
    const int prompt = needCode ? IDS_ARCHIVE_CODE_FOR : IDS_ARCHIVE_PASSWORD_FOR;
    const QString label = needCode ? tr("Security code:") : tr("Password:");
    auto typed = m_askSecret(this, SheetText(prompt).replace(QStringLiteral("%1"), name), label);
    // Cancelling ends the command, while an empty answer is passed on as it is.
    if (!typed)
        return false;
    secret = *typed;
    return true;
}

void CRetrieveMeetingSheet::OnRetrieveCommand()
{
    if (IsBusy())
        return;
    if (!UseServerInBox()) // the command goes to the server the box shows
        return;
    QString name;
    QString secret;
    if (m_tabs->currentIndex() == kByName) {
        name = m_exactName->text().trimmed();
        secret = m_exactPassword->text();
        if (name.isEmpty()) {
            m_message(this, SheetText(IDS_ARCHIVE_EXACT_NAME));
            m_exactName->setFocus();
            return;
        }
    } else {
        // Not used further: a retrieval names the meeting by its name, unlike a change or a
        // deletion.
        uint32_t id = 0;
        if (!SelectedMeeting(false, id, name, secret))
            return;
    }
    // Kept until the download has ended, when it is passed to m_open as the title.
    m_title = name;
    // No list takes part, so the callbacks that fill or change rows return at once.
    m_running = nullptr;
    EnableCommands(false);
    m_exchange->Retrieve(name.toStdU16String(), secret.toStdU16String());
}

void CRetrieveMeetingSheet::OnEditCommand()
{
    if (IsBusy())
        return;
    if (!UseServerInBox()) // the command goes to the server the box shows
        return;
    // Disabled before the prompt for the secret, so each early return below has to enable the
    // commands again. No exchange has started by then that could do it through OnFinished.
    EnableCommands(false);
    if (m_tabs->currentIndex() == kByName) {
        m_running = nullptr;
        // By name there is neither an id nor a record to pass, just the name and the password
        // typed.
        m_exchange->Change(std::nullopt, std::nullopt, m_exactName->text().trimmed().toStdU16String(),
            m_exactPassword->text().toStdU16String());
        return;
    }
    uint32_t id = 0;
    QString name;
    QString secret;
    SListPage* page = ActiveList();
    if (!SelectedMeeting(true, id, name, secret)) {
        EnableCommands(true);
        return;
    }
    auto entry = page->rows.find(id);
    // The exchange gets the present attributes as the starting point of the edit, so a row that
    // still shows its placeholder cannot be edited yet.
    if (entry == page->rows.end()) {
        EnableCommands(true);
        m_message(this, SheetText(IDS_ARCHIVE_NO_DATA_YET));
        return;
    }
    // Lets OnChanged find the row that is to show the new attributes.
    m_running = page;
    m_exchange->Change(id, entry->second.record, name.toStdU16String(), secret.toStdU16String());
}

void CRetrieveMeetingSheet::OnDeleteCommand()
{
    if (IsBusy())
        return;
    if (!UseServerInBox()) // the command goes to the server the box shows
        return;
    uint32_t id = 0;
    QString name;
    QString secret;
    // Stays empty on the page for an exact name, where the meeting's id is not known.
    std::optional<uint32_t> known;
    if (m_tabs->currentIndex() == kByName) {
        name = m_exactName->text().trimmed();
        secret = m_exactPassword->text();
    } else {
        if (!SelectedMeeting(true, id, name, secret))
            return;
        known = id;
    }
    // Asked after the secret, as the last step before anything is sent; "No" leaves list and
    // buttons as they were.
    if (!m_question(this, SheetText(IDS_ARCHIVE_DELETE_QUESTION).replace(QStringLiteral("%1"), name)))
        return;
    // Null on the page without a list, and OnDeleted then has no row to remove.
    m_running = ActiveList();
    EnableCommands(false);
    m_exchange->Delete(known, name.toStdU16String(), secret.toStdU16String());
}

// --- what the exchange tells

void CRetrieveMeetingSheet::SetStatus(int stringId) { m_status->setText(stringId ? SheetText(stringId) : QString()); }

void CRetrieveMeetingSheet::ShowMessage(const std::u16string& text)
{
    m_message(this, QString::fromStdU16String(text));
}

// Offers the full search after an exact name was not found. It prepares that page with the name
// filled in and drops its old results, but does not start a search itself.
bool CRetrieveMeetingSheet::AskToSearch()
{
    if (!m_question(this, SheetText(IDS_ARCHIVE_NOT_FOUND)))
        return false;
    // Taken over before the page changes, with the surrounding blanks removed.
    const QString name = m_exactName->text().trimmed();
    m_tabs->setCurrentIndex(kSearch);
    m_byName->setChecked(true);
    m_searchName->setText(name);
    m_search->list->clear();
    m_search->rows.clear();
    UpdateCommandButtons();
    return true;
}

// A true answer permits the secret to be sent unencrypted, so it has to come from a clear "Yes".
bool CRetrieveMeetingSheet::AllowSecretInClearText(const std::u16string& question)
{
    return m_question(this, QString::fromStdU16String(question));
}

// First answer to a search: the counts and the ids, without details. Each id gets a placeholder
// row, which OnRow fills later. "total" can be larger than the number of ids, and OnSortColumn
// relies on that difference.
void CRetrieveMeetingSheet::OnFound(uint32_t total, const std::vector<uint32_t>& shown)
{
    if (!m_running)
        return;
    m_running->list->clear();
    m_running->rows.clear();
    m_running->SetCount(total, static_cast<uint32_t>(shown.size()));
    // The new object needs no owner here, because its constructor puts it into the list.
    for (uint32_t id : shown)
        new CMeetingRow(m_running->rows, m_running->list, id);
    // Selecting the first row lets the commands be used without a click, once the exchange has
    // finished.
    if (m_running->list->topLevelItemCount() > 0)
        m_running->list->setCurrentItem(m_running->list->topLevelItem(0));
}

void CRetrieveMeetingSheet::OnRow(const SArchiveRow& row)
{
    if (!m_running)
        return;
    // Data for an id that is not listed, such as a meeting deleted in the meantime, is dropped.
    QTreeWidgetItem* item = m_running->Find(row.id);
    if (!item)
        return;
    item->setText(0, QString::fromStdU16String(row.record.name));
    item->setText(1, QString::fromStdU16String(FormatArchiveSize(row.size)));
    item->setText(2, QString::fromStdU16String(row.owner));
    item->setText(3, DateCell(row.archived));
    item->setText(4, row.record.expiry > 0 ? DateCell(row.record.expiry) : tr("Until deleted"));
    // Keyed by id, so data sent twice for one meeting replaces the first and is not counted twice
    // in the test below.
    m_running->rows[row.id] = row;
    // Rows come in the server's order; once all are in they take the list's.
    if (m_running->rows.size() >= m_running->shown)
        m_running->Sort();
}

void CRetrieveMeetingSheet::OnDeleted(uint32_t id)
{
    if (!m_running)
        return;
    // Deleting a tree item also takes it out of its list, and deleting null does nothing, so an id
    // that is not listed needs no test.
    delete m_running->Find(id);
    m_running->rows.erase(id);
    // The counts are unsigned: taking 1 from 0 would give 4294967295, so they stop at 0.
    m_running->SetCount(m_running->total ? m_running->total - 1 : 0, m_running->shown ? m_running->shown - 1 : 0);
    UpdateCommandButtons();
}

// Replaces the attributes of a listed meeting. Size, owner and archive date are not part of the
// record and stay. The row keeps its place, even when the new name or expiry would sort elsewhere,
// until the list is sorted again.
void CRetrieveMeetingSheet::OnChanged(uint32_t id, const SMeetingRecord& record)
{
    if (!m_running)
        return;
    auto entry = m_running->rows.find(id);
    if (entry != m_running->rows.end())
        entry->second.record = record;
    if (QTreeWidgetItem* item = m_running->Find(id)) {
        item->setText(0, QString::fromStdU16String(record.name));
        item->setText(4, record.expiry > 0 ? DateCell(record.expiry) : tr("Until deleted"));
    }
}

bool CRetrieveMeetingSheet::EditAttributes(CArchiveExchange& exchange, SMeetingRecord& edited, uint16_t& changes)
{
    // The editor gets the exchange's sender as well, so its dialog can send commands over the same
    // connection handling.
    return m_editor(this, exchange.Sender(), edited, changes);
}

// Nothing is returned when the dialog is cancelled, which differs from a name accepted with OK.
std::optional<std::u16string> CRetrieveMeetingSheet::AskNewName(
    const std::u16string& taken, const std::u16string& suggested)
{
    CArchiveMtgDuplicateName dialog(QString::fromStdU16String(taken), QString::fromStdU16String(suggested), this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Name().toStdU16String();
}

void CRetrieveMeetingSheet::OnReadyToDownload(const std::u16string& location, uint32_t size)
{
    // The progress bar takes the place of the status text for the length of the download;
    // OnDownloadFinished swaps them back.
    m_status->hide();
    m_progress->setValue(0);
    m_progress->show();
    EnableCommands(false);
    m_download->Start(location, size, m_exchange ? m_exchange->DownloadFingerprint() : std::string());
}

void CRetrieveMeetingSheet::OnFinished()
{
    // The exchange can end while the download it led to is still running. The commands then stay
    // disabled until OnDownloadFinished.
    if (!m_download->IsRunning())
        EnableCommands(true);
}

void CRetrieveMeetingSheet::OnDownloadFinished(CArchiveDownload::EResult result, const std::string& file)
{
    // The sheet is put back in its idle state first, because the messages and the dialog below run
    // event loops of their own.
    m_progress->hide();
    m_status->show();
    EnableCommands(true);
    // Both failures return before the file name is used.
    if (result == CArchiveDownload::kTransferFailed) {
        m_message(this, SheetText(IDS_ARCHIVE_DOWNLOAD_FAILED));
        return;
    }
    if (result == CArchiveDownload::kDiskFailed) {
        m_message(this, SheetText(IDS_ARCHIVE_TEMPORARY_FAILED));
        return;
    }
    const QString path = QString::fromStdString(file);
    // Repeats until the temporary file is dealt with: opened and removed, removed on cancel, or
    // moved to its destination. A failed move asks again, so the retrieved meeting is not lost
    // through a bad file name.
    for (;;) {
        const SDone done = m_chooseDone(this);
        if (done.choice == SDone::kOpen) {
            if (m_open)
                m_open(path, m_title);
            // Removed as soon as m_open returns, so the opener must have finished with the file by
            // then.
            QFile::remove(path);
            return;
        }
        if (done.choice == SDone::kCancel) {
            QFile::remove(path);
            return;
        }
        // A plain move, which never replaces a file that exists.
        if (!done.path.isEmpty() && !QFile::exists(done.path) && QFile::rename(path, done.path))
            return;
        // Reached with an empty path, a destination that already exists, or a move that failed.
        // The temporary file is kept for the next try.
        m_message(this,
            tr("Error moving the retrieved meeting file from its temporary location to the destination %1.\nTry "
               "another destination file name.")
                .arg(done.path));
    }
}
