// The participants frame over a recording source: the list's rows and order, the host's
// commands as the selection decides them, and the information dialog's late answer.

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/UsersFrameWnd.h"
#include "capture/meetings/dialogs/tests/DialogTesting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

using namespace kavro::meetings;
using namespace kavro::meetings::dialogtesting;

namespace {

// Fills the five row fields the tests read; own and organizer keep the values SUserListEntry
// starts with until CSource sets them on one row.
SUserListEntry Entry(std::uint16_t id, const char16_t* name, bool mayAnnotate, std::time_t at, const char* address)
{
    SUserListEntry entry;
    entry.row.userId = id;
    entry.row.name = QString::fromStdU16String(name);
    entry.row.mayAnnotate = mayAnnotate;
    entry.row.connectedAt = at;
    entry.row.address = QString::fromLatin1(address);
    return entry;
}

// Answers from plain members that a test can change or read back. Participants() hands out a copy,
// so a change to people reaches the frame when it asks again, as the tests make it do with
// Refresh(). A changed right is written into the row too, while a dismissal is merely recorded and
// leaves the row in people.
class CSource : public IParticipantsSource {
public:
    CSource()
    {
        // Name order is 3, 2, 1, 4 and time order is 1, 3, 4, 2, so neither can be mistaken for
        // the id order. Gero starts as view only, which the mixed selection below depends on.
        people = { Entry(1, u"Hannah", true, 1700000000, "10.0.0.1"), Entry(2, u"Gero", false, 1700000300, "10.0.0.9"),
            Entry(3, u"<b>Ilse</b>", true, 1700000100, "10.0.0.5"), Entry(4, u"Jo", true, 1700000200, "10.0.0.2") };
        // Hannah is both this user and the organizer: the list marks her name, and the commands
        // leave her out of the selection they act on.
        people[0].own = people[0].organizer = true;
    }
    std::vector<SUserListEntry> Participants() const override { return people; }
    bool InMeeting() const override { return true; }
    bool IsHost() const override { return hosting; }
    bool IsSynchronised() const override { return synchronised; }
    bool IsLockedForAll() const override { return locked; }
    void SetAnnotationRight(std::uint16_t userId, bool allowed) override
    {
        rights.emplace_back(userId, allowed);
        for (SUserListEntry& e : people)
            if (e.row.userId == userId)
                e.row.mayAnnotate = allowed;
    }
    void Dismiss(const std::vector<std::uint32_t>& userIds) override { dismissed = userIds; }
    void ToggleSynchronisation() override { synchronised = !synchronised; }
    // The lock is the opposite of the permission. It starts as true, so the first Allow
    // Annotations command has something to lift.
    void SetAnnotationForAll(bool allowed) override { locked = !allowed; }
    const std::vector<SChatMessage>& ChatMessages() const override { return chat; }
    bool ChatDisabled() const override { return false; }
    void SendChat(const QString&, bool, bool, const std::vector<std::uint16_t>&) override { }
    void SetChatDisabled(bool) override { }
    void ClearChat() override { }

    std::vector<SUserListEntry> people;
    std::vector<SChatMessage> chat;
    bool hosting = true;
    bool synchronised = false;
    bool locked = true;
    std::vector<std::pair<std::uint16_t, bool>> rights;
    std::vector<std::uint32_t> dismissed;
};

} // namespace

TEST(ParticipantsFrame, ListsEveryoneLiterallyAndSortsByTheClickedColumn)
{
    CSource source;
    CUsersFrameWnd frame(source, QStringLiteral("Tavrin - Untitled - Participants"));
    CWB2UsersListView& list = frame.ListView();
    QTreeWidget& rows = list.List();
    ASSERT_EQ(rows.topLevelItemCount(), 4);
    // The columns say what they show: who may annotate, and who is view only.
    QStringList columns;
    for (int i = 0; i < rows.columnCount(); ++i)
        columns << rows.headerItem()->text(i);
    EXPECT_EQ(columns.join(", "), "Participant Name, May Annotate, Connected At, IP Address, Notes");
    // By name, exact comparison: '<' sorts before the letters.
    EXPECT_EQ(list.ShownOrder(), (std::vector<std::uint16_t> { 3, 2, 1, 4 }));
    EXPECT_EQ(rows.topLevelItem(0)->text(0), "<b>Ilse</b>");
    EXPECT_EQ(rows.topLevelItem(2)->text(0), "Hannah [organizer]");
    EXPECT_TRUE(rows.topLevelItem(2)->font(0).bold());
    EXPECT_EQ(rows.topLevelItem(0)->text(3), "10.0.0.5");

    // Selected before the sorting, so the checks show that the selection stays with the user and
    // not with the row number: user 4 goes from row 3 to row 2, then to row 1.
    list.SelectUsers({ 4 });
    list.OnHeaderClicked(2); // connected at, earliest first
    EXPECT_EQ(list.ShownOrder(), (std::vector<std::uint16_t> { 1, 3, 4, 2 }));
    list.OnHeaderClicked(2); // then latest first
    EXPECT_EQ(list.ShownOrder(), (std::vector<std::uint16_t> { 2, 4, 3, 1 }));
    EXPECT_EQ(list.SelectedUsers(), std::vector<std::uint16_t> { 4 });
    // A participant who joins keeps the order and the selection.
    source.people.push_back(Entry(5, u"Kai", true, 1700000400, "10.0.0.3"));
    // Kai's time is the latest of the five, so in latest-first order the new row belongs at the
    // top, not at the end.
    frame.Refresh();
    EXPECT_EQ(list.ShownOrder(), (std::vector<std::uint16_t> { 5, 2, 4, 3, 1 }));
    EXPECT_EQ(list.SelectedUsers(), std::vector<std::uint16_t> { 4 });

    ASSERT_TRUE(frame.CreateFrame(nullptr, {}));
    frame.SetPanel(&frame.View());
    frame.Widget()->show();
    const QString folder = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        frame.Widget()->grab().save(QDir(folder).filePath(QStringLiteral("participants-frame.png")));
}

TEST(ParticipantsFrame, TheHostsCommandsFollowTheSelection)
{
    struct SCase {
        std::vector<std::uint16_t> selected;
        const char* rightText;
        bool rightEnabled;
        const char* dismissText;
        std::vector<std::pair<std::uint16_t, bool>> rightsSent;
    };
    // User 1 is the host's own row and is no target: { 1 } leaves nothing to act on, and { 1, 3 }
    // reads as Ilse alone, so the texts give a name and not a number. The right offered is the
    // opposite of the one held, hence Interactive for Gero. In { 2, 3 } the two rights differ, so
    // there is no single change to offer, yet both can still be dismissed.
    const SCase cases[] = {
        { { 1 }, "Set &View Only", false, "&Dismiss Participant", {} },
        { { 1, 3 }, "Set &View Only for Participant  <b>Ilse</b>", true, "&Dismiss Participant  <b>Ilse</b>",
            { { 3, false } } },
        { { 3, 4 }, "Set &View Only for Selected 2 Participants", true, "&Dismiss Selected 2 Participants",
            { { 3, false }, { 4, false } } },
        { { 2 }, "Set I&nteractive for Participant  Gero", true, "&Dismiss Participant  Gero", { { 2, true } } },
        { { 2, 3 }, "Set &View Only", false, "&Dismiss Selected 2 Participants", {} },
    };
    for (const SCase& c : cases) {
        // A new source for each case, because the commands change its rows and records, which
        // would otherwise carry over into the next case.
        CSource source;
        CUsersFrameWnd frame(source, QString());
        frame.ListView().SelectUsers(c.selected);
        frame.Refresh();
        QAction* right = frame.Action(CUsersFrameWnd::kCmdSetRight);
        QAction* dismiss = frame.Action(CUsersFrameWnd::kCmdDismiss);
        EXPECT_EQ(right->text(), c.rightText);
        EXPECT_EQ(right->isEnabled(), c.rightEnabled) << c.rightText;
        EXPECT_EQ(dismiss->text(), c.dismissText);
        // Triggered for the disabled cases as well: their empty rightsSent demands that nothing
        // reaches the source.
        right->trigger();
        EXPECT_EQ(source.rights, c.rightsSent) << c.rightText;
        dismiss->trigger();
        // The selection without the host's own id, widened to the 32 bits Dismiss() takes. The
        // cases list their ids in ascending order, so sorting the recorded ids is enough to
        // compare them.
        std::vector<std::uint32_t> expected;
        for (std::uint16_t id : c.selected)
            if (id != 1)
                expected.push_back(id);
        std::sort(source.dismissed.begin(), source.dismissed.end());
        EXPECT_EQ(source.dismissed, expected) << c.dismissText;
    }

    // Allow annotations and synchronisation are the host's; a participant's frame offers none.
    CSource source;
    CUsersFrameWnd frame(source, QString());
    frame.Action(CUsersFrameWnd::kCmdAllowAnnotations)->trigger();
    EXPECT_FALSE(source.locked);
    frame.Action(CUsersFrameWnd::kCmdSynchronise)->trigger();
    EXPECT_TRUE(source.synchronised);
    // The same frame loses its host role. User 3 is a valid target for a host, so the disabled
    // commands can come from the role alone and not from an unsuitable selection.
    source.hosting = false;
    frame.ListView().SelectUsers({ 3 });
    frame.Refresh();
    for (unsigned id : { CUsersFrameWnd::kCmdSetRight, CUsersFrameWnd::kCmdDismiss,
             CUsersFrameWnd::kCmdAllowAnnotations, CUsersFrameWnd::kCmdSynchronise })
        EXPECT_FALSE(frame.Action(id)->isEnabled()) << id;
    frame.Action(CUsersFrameWnd::kCmdDismiss)->trigger();
    EXPECT_TRUE(source.dismissed.empty());
}

TEST(ParticipantsFrame, TheCaptionFollowsTheDocumentsTitle)
{
    CSource source;
    QWidget owner;
    CUsersFrameWnd frame(source, QStringLiteral("Tavrin - Untitled1 - Participants"));
    ASSERT_TRUE(frame.CreateFrame(&owner, {}));
    QString title = QStringLiteral("Tavrin - Untitled2 - Participants");
    // Read through a reference to title, so the assignment below changes what the frame is told
    // next. OnPanelShown() must then fetch it without a Refresh() in between.
    frame.caption = [&] { return title; };
    frame.Refresh();
    EXPECT_EQ(frame.Widget()->windowTitle(), title);
    title = QStringLiteral("Tavrin - lesson.qsa - Participants");
    frame.OnPanelShown();
    EXPECT_EQ(frame.Widget()->windowTitle(), title);
}

TEST(ParticipantsFrame, AViewTheHostKeptOutlivesItsFrameSafely)
{
    CSource source;
    QWidget host;
    auto frame = std::make_unique<CUsersFrameWnd>(source, QString());
    // QPointer turns null when its object is deleted, so it tells whether the view went with the
    // frame. The source is declared before the host widget and so still exists when that widget
    // deletes the view.
    QPointer<CWB2UsersView> view = &frame->View();
    view->setParent(&host); // the panel host took it in
    frame.reset();
    ASSERT_TRUE(view);
    // Before, these reached the frame that had gone.
    emit view->CommandsUpdated();
    view->Refresh();
    EXPECT_TRUE(view);
}

TEST(ParticipantsFrame, InformationDialogClosedBeforeTheLookUpEndsNeverHearsOfIt)
{
    CSource source;
    CUsersFrameWnd frame(source, QString());
    std::function<void(QString)> answer;
    // Keeps the callback instead of calling it, which leaves the look-up pending until the test
    // decides to answer.
    frame.SetResolver([&](const QString&, QObject*, std::function<void(QString)> done) { answer = std::move(done); });
    EXPECT_FALSE(frame.ShowParticipantInformation()); // nothing selected
    frame.ListView().SelectUsers({ 2, 3 });
    frame.Refresh();
    EXPECT_FALSE(frame.Action(CUsersFrameWnd::kCmdParticipantInfo)->isEnabled());
    frame.ListView().SelectUsers({ 2 });
    frame.Refresh();
    EXPECT_TRUE(frame.Action(CUsersFrameWnd::kCmdParticipantInfo)->isEnabled());
    ASSERT_TRUE(frame.ShowParticipantInformation());
    QPointer<CUserInfoDlg> dialog = frame.InformationDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->DomainName(), "Searching...");
    ASSERT_TRUE(answer);
    dialog->close();
    // No event loop runs here to carry out a deferred deletion, so it is forced. The null pointer
    // then proves that the answer below arrives after the dialog is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    answer(QStringLiteral("late.lan"));
    EXPECT_EQ(frame.InformationDialog(), nullptr);
}
