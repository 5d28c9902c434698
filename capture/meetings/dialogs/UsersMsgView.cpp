/*
 * Shows the chat of a source and sends new messages to it. Two refresh paths run side by side:
 * RenderMessages brings the transcript up to date, using m_rendered as the count of messages
 * already drawn, and UpdateChatState enables the controls from the meeting state, the text and the
 * selected participants. Send passes a message to the source without drawing it; the message
 * appears when RenderMessages next finds it there.
 */
#include "capture/meetings/dialogs/UsersMsgView.h"

#include "ui_UsersMsgView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

using namespace kavro::meetings;

CWB2UsersMsgView::CWB2UsersMsgView(IChatSource& source, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UsersMsgView>())
    , m_source(source)
{
    m_ui->setupUi(this);
    // A clicked link must not make the browser load its target in place of the transcript.
    m_ui->IDC_MESSAGES->setOpenLinks(false);
    // The options are worked into the generated HTML, so a change needs the whole transcript drawn
    // again.
    for (QCheckBox* option : { m_ui->IDC_SHOW_ADDRESSEE, m_ui->IDC_SHOW_TIME, m_ui->IDC_COLOR_CODED })
        connect(option, &QCheckBox::toggled, this, &CWB2UsersMsgView::RenderAll);
    connect(m_ui->IDC_NEW_MESSAGE, &QLineEdit::textChanged, this, &CWB2UsersMsgView::UpdateChatState);
    // Enter sends to everyone, as "All" does; the buttons stay for a message to some only.
    connect(m_ui->IDC_NEW_MESSAGE, &QLineEdit::returnPressed, this, [this] {
        // Send itself checks only for empty text, so the button's state is what stops Enter when
        // writing is not allowed.
        if (m_ui->IDC_SEND_ALL->isEnabled())
            Send(true);
    });
    connect(m_ui->IDC_COLLAPSE, &QToolButton::clicked, this, [this] { SetCollapsed(!m_collapsed); });
    connect(m_ui->IDC_SEND_ALL, &QPushButton::clicked, this, [this] { Send(true); });
    connect(m_ui->IDC_SEND_SELECTED, &QPushButton::clicked, this, [this] { Send(false); });
    connect(m_ui->IDC_CLEAR, &QPushButton::clicked, this, [this] {
        m_source.ClearChat();
        RenderMessages();
    });
    // Uses clicked and not toggled because UpdateChatState sets the box from the source; that must
    // not be sent back as a choice of the user.
    connect(m_ui->IDC_CHAT_DISABLED, &QCheckBox::clicked, this, [this](bool disabled) {
        m_source.SetChatDisabled(disabled);
        UpdateChatState();
    });
    m_ui->IDC_MESSAGES->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->IDC_MESSAGES, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { CreateContextMenu()->exec(m_ui->IDC_MESSAGES->mapToGlobal(at)); });
    UpdateChatState();
    RenderMessages();
}

// The caller owns the menu. Its entries act through the panel's own check boxes and Clear button,
// so a choice here takes the same path as one made in the panel, including the redraw.
std::unique_ptr<QMenu> CWB2UsersMsgView::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    auto option = [&](const QString& text, QCheckBox* box) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(box->isChecked());
        connect(action, &QAction::triggered, box, &QCheckBox::setChecked);
    };
    option(tr("Show A&ddressee"), m_ui->IDC_SHOW_ADDRESSEE);
    option(tr("Show &Time"), m_ui->IDC_SHOW_TIME);
    option(tr("C&olor Coded"), m_ui->IDC_COLOR_CODED);
    menu->addSeparator();
    QAction* copy = menu->addAction(tr("&Copy"));
    copy->setEnabled(m_ui->IDC_MESSAGES->textCursor().hasSelection());
    connect(copy, &QAction::triggered, m_ui->IDC_MESSAGES, &QTextBrowser::copy);
    menu->addAction(tr("Select &All"))->setEnabled(false);
    menu->addSeparator();
    QAction* clear = menu->addAction(tr("Cl&ear"));
    clear->setEnabled(m_ui->IDC_CLEAR->isEnabled());
    connect(clear, &QAction::triggered, m_ui->IDC_CLEAR, &QPushButton::click);
    return menu;
}

CWB2UsersMsgView::~CWB2UsersMsgView() = default;

void CWB2UsersMsgView::SetCollapsed(bool collapsed)
{
    // Returning early keeps CollapsedChanged to real changes.
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    for (QWidget* below :
        std::initializer_list<QWidget*> { m_ui->IDC_SHOW_ADDRESSEE, m_ui->IDC_SHOW_TIME, m_ui->IDC_COLOR_CODED,
            m_ui->IDC_MESSAGES, m_ui->IDC_STATIC_NEW, m_ui->IDC_NEW_MESSAGE, m_ui->IDC_STATIC_SEND, m_ui->IDC_SEND_ALL,
            m_ui->IDC_SEND_SELECTED, m_ui->IDC_PRIORITY, m_ui->IDC_CHAT_DISABLED, m_ui->IDC_CLEAR })
        below->setVisible(!collapsed);
    m_ui->IDC_COLLAPSE->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    m_ui->IDC_COLLAPSE->setToolTip(collapsed ? tr("Show the chat") : tr("Hide the chat"));
    // Hiding the controls does not by itself limit the height, so the panel is capped at its
    // caption row; QWIDGETSIZE_MAX lifts the cap again.
    setMaximumHeight(collapsed ? CaptionHeight() : QWIDGETSIZE_MAX);
    emit CollapsedChanged(collapsed);
}

int CWB2UsersMsgView::CaptionHeight() const
{
    const QMargins margins = layout()->contentsMargins();
    return m_ui->captionLayout->sizeHint().height() + margins.top() + margins.bottom();
}

QString CWB2UsersMsgView::ShownText() const { return m_ui->IDC_MESSAGES->toPlainText(); }

void CWB2UsersMsgView::RenderAll()
{
    // A count of 0 makes RenderMessages replace the whole document instead of appending.
    m_rendered = 0;
    RenderMessages();
}

void CWB2UsersMsgView::RenderMessages()
{
    const auto& messages = m_source.ChatMessages();
    const SChatOptions options { m_ui->IDC_SHOW_ADDRESSEE->isChecked(), m_ui->IDC_SHOW_TIME->isChecked(),
        m_ui->IDC_COLOR_CODED->isChecked() };
    QTextBrowser* view = m_ui->IDC_MESSAGES;
    // A shorter list means messages were removed, so everything is drawn again. With 5 drawn, a
    // list of 7 appends from index 5, a list of 3 redraws all, and a list of 5 leaves the text as
    // it is.
    if (m_rendered == 0 || messages.size() < m_rendered) {
        view->setHtml(CChatTranscript::Render(messages, 0, options));
    } else if (messages.size() > m_rendered) {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        end.insertHtml(CChatTranscript::Render(messages, m_rendered, options));
    }
    // Runs on every call, so the view jumps to the newest message even when nothing was added.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    m_rendered = messages.size();
    m_ui->IDC_CLEAR->setEnabled(m_rendered > 0);
}

void CWB2UsersMsgView::UpdateChatState()
{
    const bool inMeeting = m_source.InMeeting();
    const bool disabled = m_source.ChatDisabled();
    m_ui->IDC_CHAT_DISABLED->setEnabled(inMeeting && m_source.IsHost());
    m_ui->IDC_CHAT_DISABLED->setChecked(disabled);
    const bool canWrite = inMeeting && !disabled;
    // clear() emits textChanged, which calls this method again; the text is empty by then, so the
    // nested call goes no deeper.
    if (!canWrite && !m_ui->IDC_NEW_MESSAGE->text().isEmpty())
        m_ui->IDC_NEW_MESSAGE->clear();
    m_ui->IDC_NEW_MESSAGE->setEnabled(canWrite);
    m_ui->IDC_PRIORITY->setEnabled(canWrite);
    const bool hasText = canWrite && !m_ui->IDC_NEW_MESSAGE->text().isEmpty();
    m_ui->IDC_SEND_ALL->setEnabled(hasText);
    // Depends on the source's selection, so this method has to run again when the selected
    // participants change.
    m_ui->IDC_SEND_SELECTED->setEnabled(hasText && !m_source.SelectedParticipants().empty());
}

void CWB2UsersMsgView::Send(bool toAll)
{
    const QString text = m_ui->IDC_NEW_MESSAGE->text();
    if (text.isEmpty())
        return;
    // A message to everyone carries an empty id list, so for a message to some an empty list must
    // stop here.
    const auto ids = toAll ? std::vector<std::uint16_t> {} : m_source.SelectedParticipants();
    if (!toAll && ids.empty())
        return;
    m_source.SendChat(text, toAll, m_ui->IDC_PRIORITY->isChecked(), ids);
    // Clearing the text also disables both send buttons through textChanged. Priority is reset
    // below, so it applies to one message only.
    m_ui->IDC_NEW_MESSAGE->clear();
    m_ui->IDC_NEW_MESSAGE->setFocus();
    m_ui->IDC_PRIORITY->setChecked(false);
}
