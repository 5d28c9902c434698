/*
 * Asks a meeting server for its list, fills the dialog from the reply, and hands the person's
 * answers to the caller once they pass the checks. The constructor loads the stored values and
 * wires the controls before it asks the first server; later requests go through RefreshChosen,
 * which also lets errors open a box. Refresh turns the box's text into an address and port and
 * starts the query on m_session. The session answers through the private callbacks,
 * OnMeetingListReceived for a list and ShowMessage for an error. Accepting, cancelling and
 * destroying the dialog each end the session.
 */
#include "capture/meetings/dialogs/DlgJoinMeeting.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgWithServerSelection.h"
#include "platform/ui/DialogHelp.h"
#include "ui_DlgJoinMeeting.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QSysInfo>
#include <QTreeWidget>

using namespace kavro::meetings;

namespace {
constexpr const char16_t* kJoinBoardOptions = u"Board Options";

// The list's rows are as tall as their text wrapped to the column's width, so a reason why
// the list stays empty is read whole; the view alone asks for one line whatever the width.
class CJoinListWrappingDelegate : public QStyledItemDelegate {
public:
    // The list is both the parent, which deletes the delegate, and the source of the column width
    // used for measuring.
    explicit CJoinListWrappingDelegate(QTreeWidget* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    // The option arrives const, so a copy carries the column's width and the wrap flag to the base
    // class, which does the measuring. A text that needs three lines at the current width thus
    // gets a row three lines tall.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem wrapped(option);
        // The style wraps only within a valid rectangle: the height is any but empty.
        wrapped.rect.setSize(QSize(m_list->columnWidth(index.column()), 1));
        wrapped.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeWidget* m_list;
};
}

// The description is copied into m_builtIn before it is moved into m_selection. Members are
// initialised in the order of their declaration, so m_builtIn must stay declared before
// m_selection, or it would be copied from a string already moved away.
CDlgJoinMeeting::CDlgJoinMeeting(IServerSettingsStore& settings, std::u16string builtInDescription, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgJoinMeeting>())
    , m_settings(settings)
    , m_builtIn(builtInDescription)
    , m_selection(false, false, std::move(builtInDescription))
    , m_session(&settings, this)
    , m_message([](QWidget* parent, const QString& text) { QMessageBox::warning(parent, QString(), text); })
{
    m_ui->setupUi(this);
    ConnectDialogHelp(*this, 173);
    QTreeWidget* list = m_ui->IDC_MEETING_LIST;
    list->setItemDelegate(new CJoinListWrappingDelegate(list));
    // A wider or narrower column wraps the rows anew.
    connect(list->header(), &QHeaderView::sectionResized, list, [list] { list->doItemsLayout(); });
    // The callback is set before the Refresh at the end of the constructor, so that the first
    // reply finds its receiver.
    m_session.SetCallback(this);
    m_selection.Init(m_settings);
    FillServerCombo(*m_ui->IDC_SERVER_COMBO, m_selection);

    std::u16string myName, comments;
    m_settings.ReadString(kJoinBoardOptions, u"MyName", myName);
    m_settings.ReadString(kJoinBoardOptions, u"Comments", comments);
    // With no name stored, the computer's host name is offered. Either one is cut to 20
    // characters; the notes below are cut to 100.
    m_ui->IDC_MY_NAME->setText(
        myName.empty() ? QSysInfo::machineHostName().left(20) : QString::fromStdU16String(myName).left(20));
    m_ui->IDC_NOTES->setText(QString::fromStdU16String(comments).left(100));

    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgJoinMeeting::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CDlgJoinMeeting::reject);
    connect(m_ui->IDC_REFRESH, &QPushButton::clicked, this, &CDlgJoinMeeting::RefreshChosen);
    // Clearing the list makes the current item null. The test then leaves the name field as it is,
    // so a name typed by hand survives a refresh.
    connect(m_ui->IDC_MEETING_LIST, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_ui->IDC_MEETING_NAME->setText(item->text(0));
    });
    connect(m_ui->IDC_MEETING_LIST, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    // The activated signal comes only from the person's own choice, not from filling the box in
    // code, so filling it starts no query.
    connect(m_ui->IDC_SERVER_COMBO, &QComboBox::activated, this, [this](int index) {
        m_selection.SelectEntry(index);
        RefreshChosen();
    });
    // The text is compared before and after, so the server is asked again only when the list
    // editor left a different one in the box.
    connect(m_ui->IDC_BROWSE_SERVERS, &QPushButton::clicked, this, [this] {
        const std::u16string before = m_ui->IDC_SERVER_COMBO->currentText().toStdU16String();
        if (BrowseServers(this, m_settings, m_builtIn, m_selection, *m_ui->IDC_SERVER_COMBO)
            && m_selection.CurrentText() != before)
            RefreshChosen();
    });
    Refresh();
}

// The callback is taken away first, so that ending the session cannot report into a dialog that is
// being destroyed.
CDlgJoinMeeting::~CDlgJoinMeeting()
{
    m_session.SetCallback(nullptr);
    m_session.EndSession();
}

QTreeWidget* CDlgJoinMeeting::List() const { return m_ui->IDC_MEETING_LIST; }

// The old rows and the old session go before the new address is worked out, so an unusable address
// leaves an empty list and no session. The query itself only starts the exchange here; the rows
// are added in OnMeetingListReceived.
void CDlgJoinMeeting::Refresh()
{
    m_ui->IDC_MEETING_LIST->clear();
    m_session.EndSession();
    const std::u16string text = m_ui->IDC_SERVER_COMBO->currentText().trimmed().toStdU16String();
    m_selection.SetTypedText(text);
    // A stored server gives its own address and port; anything else is an
    // address on the usual port.
    bool asAddress = false;
    // A negative result means the text names no stored server, and the address and port split from
    // the text stand, with 80 as the starting port. For a match on a stored entry with port 8080,
    // the port becomes 8080; the address is the entry's own, or the text itself when the match was
    // made as an address.
    const int found = m_selection.FindServer(text, &asAddress);
    int typedPort = 80;
    std::u16string server = SplitServerAddress(text, typedPort);
    unsigned port = static_cast<unsigned>(typedPort);
    if (found >= 0) {
        const auto& entry = m_selection.Entries()[static_cast<size_t>(found)];
        server = asAddress ? text : entry.address;
        port = static_cast<unsigned>(ParseServerPort(entry.port));
    }
    // No message is shown here: an empty box or a port of zero just leaves the list empty.
    if (server.empty() || port == 0)
        return;
    std::u16string error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool asked = m_session.QueryMeetingList(server, port, error);
    // Override cursors are stacked, so this call must pair with the one above. It comes before
    // ShowMessage so that the wait cursor does not stay over a message box.
    QGuiApplication::restoreOverrideCursor();
    if (!asked && !error.empty())
        ShowMessage(error);
}

void CDlgJoinMeeting::RefreshChosen()
{
    // Nothing sets this back to false, so after the first choice by the person, later errors in
    // this dialog also open a box.
    m_chosen = true;
    Refresh();
}

void CDlgJoinMeeting::ShowMessage(const std::u16string& text)
{
    // The list says why it stays empty; a box only for a server the person chose,
    // not for the one the dialog asked by itself as it opened.
    QTreeWidget* list = m_ui->IDC_MEETING_LIST;
    list->clear();
    auto* item = new QTreeWidgetItem(list, { QString::fromStdU16String(text) });
    // Without flags the row can be neither selected nor activated, so the error text cannot end up
    // as the meeting's name.
    item->setFlags(Qt::NoItemFlags);
    item->setToolTip(0, item->text(0));
    if (m_chosen && m_message)
        m_message(this, QString::fromStdU16String(text));
}

void CDlgJoinMeeting::OnMeetingListReceived()
{
    std::vector<SMEETING_INFO> meetings;
    // When no list can be copied, the rows already shown stay.
    if (!m_session.CopyMeetingList(meetings))
        return;
    QTreeWidget* list = m_ui->IDC_MEETING_LIST;
    list->clear();
    for (const auto& meeting : meetings) {
        if (!meeting.listed)
            continue;
        auto* item = new QTreeWidgetItem(list, { QString::fromStdU16String(meeting.name).left(255) });
        if (meeting.marked)
            item->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxInformation));
    }
}

void CDlgJoinMeeting::Show(int messageId)
{
    if (m_message)
        m_message(this, QString::fromStdU16String(LoadMeetingString(messageId)));
}

// The session ends even if a check then refuses the input. Both checks come before the first
// write, so a refusal stores nothing and leaves the dialog open with the focus in the empty field.
void CDlgJoinMeeting::accept()
{
    m_session.EndSession();
    if (m_ui->IDC_MEETING_NAME->text().isEmpty()) {
        Show(IDS_ENTER_MEETING_NAME);
        m_ui->IDC_MEETING_NAME->setFocus();
        return;
    }
    if (m_ui->IDC_MY_NAME->text().isEmpty()) {
        Show(IDS_ENTER_YOUR_NAME);
        m_ui->IDC_MY_NAME->setFocus();
        return;
    }
    m_settings.WriteString(kJoinBoardOptions, u"MyName", m_ui->IDC_MY_NAME->text().toStdU16String());
    m_settings.WriteString(kJoinBoardOptions, u"Comments", m_ui->IDC_NOTES->text().toStdU16String());
    m_selection.SetTypedText(m_ui->IDC_SERVER_COMBO->currentText().trimmed().toStdU16String());
    m_selection.Save(m_settings);
    // Name and password are copied out of the controls for the caller to read through MeetingName
    // and Password; after a cancel both stay empty.
    m_meetingName = m_ui->IDC_MEETING_NAME->text();
    m_password = m_ui->IDC_PASSWORD->text();
    QDialog::accept();
}

void CDlgJoinMeeting::reject()
{
    m_session.EndSession();
    QDialog::reject();
}
