/*
 * Drives the chat pane through its own widgets, looked up by object name, and checks both what the
 * pane shows and what reaches the chat source behind it. The source is an in-memory fake whose
 * fields the tests set and read directly. It announces no change, so tests that alter it call
 * RenderMessages or UpdateChatState when the pane has to catch up. Each test declares the fake
 * before the pane, so the fake is destroyed last.
 */
#include "capture/meetings/dialogs/UsersMsgView.h"
#include "capture/meetings/dialogs/tests/DialogTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavro::meetings;
using namespace kavro::meetings::dialogtesting;

namespace {

class CFakeChat : public IChatSource {
public:
    const std::vector<SChatMessage>& ChatMessages() const override { return messages; }
    bool InMeeting() const override { return inMeeting; }
    bool IsHost() const override { return host; }
    bool ChatDisabled() const override { return disabled; }
    std::vector<std::uint16_t> SelectedParticipants() const override { return selected; }
    // Stores the message without looking at the disabled flag, so a blocked message stays out of
    // the list only if the pane holds it back. With toAll false, one id gives "[group]" and a
    // false fifth value, while two ids give "[group]" and true.
    void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) override
    {
        messages.push_back({ "Me", toAll ? "[ALL]" : "[group]", 0, true, toAll || ids.size() > 1, priority, text });
    }
    void SetChatDisabled(bool value) override { disabled = value; }
    void ClearChat() override { messages.clear(); }

    std::vector<SChatMessage> messages;
    // By default a test is the host of a running meeting with chat allowed; with nobody in the
    // selected list, only sending to all is possible.
    bool inMeeting = true, host = true, disabled = false;
    std::vector<std::uint16_t> selected;
};

} // namespace

TEST(ChatPane, HostileTextsShowLiterallyAndSendingFollowsTheChatState)
{
    CFakeChat chat;
    // Sender and text both carry markup, so a view that interpreted it would lose the tags and
    // fail the exact comparison below.
    chat.messages = { { "<b>Eve</b>", "[ALL]", 0, false, true, false, "<a href=\"x\">{\\rtf}</a> & <img src=y>" } };
    CWB2UsersMsgView pane(chat);
    EXPECT_EQ(pane.ShownText(), "<b>Eve</b>: <a href=\"x\">{\\rtf}</a> & <img src=y>");

    auto* edit = pane.findChild<QLineEdit*>("IDC_NEW_MESSAGE");
    auto* all = pane.findChild<QPushButton*>("IDC_SEND_ALL");
    auto* selected = pane.findChild<QPushButton*>("IDC_SEND_SELECTED");
    ASSERT_TRUE(edit && all && selected);
    edit->setText("hi <there>");
    EXPECT_TRUE(all->isEnabled());
    EXPECT_FALSE(selected->isEnabled()) << "nobody else is selected";
    all->click();
    pane.RenderMessages();
    EXPECT_TRUE(edit->text().isEmpty());
    // Eve's line is still in front, so only the end of the text is compared.
    EXPECT_TRUE(pane.ShownText().endsWith("Me: hi <there>")) << pane.ShownText().toStdString();

    chat.disabled = true;
    edit->setText("blocked");
    pane.UpdateChatState();
    EXPECT_TRUE(edit->text().isEmpty()) << "a disabled chat empties the new message";
    EXPECT_FALSE(all->isEnabled());

    // The chat is still disabled here. A click on a disabled button does nothing, so the emptied
    // text also shows that Clear stays usable in that state.
    pane.findChild<QPushButton*>("IDC_CLEAR")->click();
    EXPECT_TRUE(pane.ShownText().isEmpty());
    EXPECT_FALSE(pane.findChild<QPushButton*>("IDC_CLEAR")->isEnabled());
    // Runs only when the variable is set, and saves a picture instead of checking anything.
    if (const char* shot = std::getenv("KAVRO_SCREENSHOT_DIR")) {
        chat.disabled = false;
        chat.messages = { { "<b>Eve</b>", "[ALL]", 0, false, true, false, "<i>not italic</i>" },
            { "*****", "", 0, false, false, false, "Participant Bob has joined the meeting" },
            { "Me", "Bob", 0, true, false, true, "urgent {}" } };
        pane.findChild<QCheckBox*>("IDC_SHOW_ADDRESSEE")->setChecked(true);
        pane.UpdateChatState();
        pane.show();
        pane.grab().save(QString(shot) + "/chat-pane.png");
    }
}

// The right-click menu offers the caption line's options, checked as they stand, and Clear while
// there is something to clear.
TEST(ChatPane, TheContextMenuTogglesTheOptionsAndClearsAsTheButtonsDo)
{
    CFakeChat chat;
    chat.messages = { { "Eve", "Bob", 0, false, false, false, "hello" } };
    CWB2UsersMsgView pane(chat);
    auto menu = pane.CreateContextMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(
        texts, QStringList({ "Show A&ddressee", "Show &Time", "C&olor Coded", "&Copy", "Select &All", "Cl&ear" }));
    const QList<QAction*> actions = menu->actions();
    // Finds an action by its exact text, ampersand included, or gives null. The cast keeps both
    // return types the same, which the lambda's deduced type requires.
    auto named = [&](const QString& text) {
        for (QAction* action : actions)
            if (action->text() == text)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    auto* addressee = pane.findChild<QCheckBox*>("IDC_SHOW_ADDRESSEE");
    EXPECT_EQ(named("Show A&ddressee")->isChecked(), addressee->isChecked());
    EXPECT_TRUE(named("C&olor Coded")->isChecked());
    EXPECT_FALSE(named("&Copy")->isEnabled()) << "nothing selected";
    EXPECT_FALSE(named("Select &All")->isEnabled());
    // The check box and the shown text must both follow the action, with no separate call to
    // render.
    named("Show A&ddressee")->trigger();
    EXPECT_TRUE(addressee->isChecked());
    EXPECT_EQ(pane.ShownText(), "Eve->Bob: hello");
    named("Cl&ear")->trigger();
    EXPECT_TRUE(pane.ShownText().isEmpty());
    EXPECT_FALSE(pane.CreateContextMenu()->actions().last()->isEnabled()) << "nothing left to clear";
}

namespace {
// Delivers the key straight to the widget and returns once it is handled, so no focus or visible
// window is needed.
void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
} // namespace

// Enter in "New Message" sends to everyone, as "All" does, and does nothing while "All" could not.
TEST(ChatPane, EnterInTheNewMessageSendsItToAll)
{
    CFakeChat chat;
    CWB2UsersMsgView pane(chat);
    auto* edit = pane.findChild<QLineEdit*>("IDC_NEW_MESSAGE");
    ASSERT_TRUE(edit);
    edit->setText("good morning");
    PressKey(edit, Qt::Key_Return);
    ASSERT_EQ(chat.messages.size(), 1u);
    EXPECT_EQ(chat.messages[0].text, "good morning");
    EXPECT_EQ(chat.messages[0].addressee, "[ALL]");
    EXPECT_TRUE(edit->text().isEmpty());
    PressKey(edit, Qt::Key_Enter); // nothing typed: nothing sent
    // The pane is updated only after the key press. Updating it first would empty the field, and
    // the test would then pass merely because there was nothing to send.
    chat.disabled = true;
    edit->setText("blocked");
    PressKey(edit, Qt::Key_Return);
    pane.UpdateChatState();
    EXPECT_EQ(chat.messages.size(), 1u);
}

// The collapse button leaves the caption line alone and gives the rest back as it was.
TEST(ChatPane, TheCollapseButtonShowsOnlyTheCaptionLine)
{
    CFakeChat chat;
    CWB2UsersMsgView pane(chat);
    pane.resize(460, 320);
    // Children of a window that is not shown count as invisible, which would make the checks after
    // collapsing meaningless and those after expanding fail.
    pane.show();
    auto* collapse = pane.findChild<QToolButton*>("IDC_COLLAPSE");
    ASSERT_TRUE(collapse);
    EXPECT_EQ(collapse->property("controlId").toInt(), 1220);
    const char* hidden[] = { "IDC_SHOW_ADDRESSEE", "IDC_SHOW_TIME", "IDC_COLOR_CODED", "IDC_MESSAGES",
        "IDC_NEW_MESSAGE", "IDC_SEND_ALL", "IDC_CLEAR" };
    // Records every signal, so the last check demands exactly one per click, in order.
    std::vector<bool> changes;
    QObject::connect(&pane, &CWB2UsersMsgView::CollapsedChanged, [&](bool c) { changes.push_back(c); });
    collapse->click();
    EXPECT_TRUE(pane.IsCollapsed());
    for (const char* name : hidden)
        EXPECT_FALSE(pane.findChild<QWidget*>(name)->isVisible()) << name;
    EXPECT_TRUE(collapse->isVisible());
    EXPECT_LE(pane.maximumHeight(), pane.CaptionHeight());
    // Keeps the check above meaningful: a caption height of 320 would satisfy it without anything
    // having shrunk.
    EXPECT_LT(pane.CaptionHeight(), 60);
    collapse->click();
    EXPECT_FALSE(pane.IsCollapsed());
    for (const char* name : hidden)
        EXPECT_TRUE(pane.findChild<QWidget*>(name)->isVisible()) << name;
    // This is Qt's value for no height limit, so the cap set by collapsing must be lifted
    // completely.
    EXPECT_EQ(pane.maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(changes, (std::vector<bool> { true, false }));
}
