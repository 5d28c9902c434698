/*
 * Builds the main toolbar from a fixed command table and keeps its pictures and page number in
 * step with the frame. Create() passes the table through ButtonCommands(), then makes a button, a
 * separator or the page edit for each id that is left. The edit works both ways: SetPageText()
 * shows the current page, and Return posts a command to the frame, for which GetTypedPage() reads
 * the number out. The setters accept that the edit, the indicator or a button may be absent, since
 * a removed command gets none.
 */
#include "capture/frame/MainToolBar.h"

#include "capture/frame/ReceiverIndicator.h"
#include "capture/frame/ToolBarIcons.h"
#include "platform/ui/FrameWnd.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSizePolicy>

#include <algorithm>

namespace {

// One table entry, in the order shown on the bar; tip is null for separators and the page
// placeholder, which get no command button.
struct SButton {
    UINT id;
    const char* tip;
};

// 0 separates; the three placeholders under the page edit become one edit.
const SButton kButtons[] = {
    { 1741, "View Page and Thumbnail" },
    { 1606, "Thumbnails" },
    { 1647, "Page View" },
    { 0, nullptr },
    { 1591, "Full Screen" },
    { 0, nullptr },
    { 1788, "New Page" },
    { 32970, "Duplicate Page" },
    { 32777, "Delete Page" },
    { 32776, "Clear Page" },
    { 0, nullptr },
    { 1752, "First Page" },
    { 32808, "Previous Page" },
    { CMainToolBar::kPagePlaceholder, nullptr },
    { 32809, "Next Page" },
    { 1754, "Last Page" },
    { 0, nullptr },
    { 57643, "Undo" },
    { 57644, "Redo" },
    { 1806, "Delete Object(s)" },
    { 0, nullptr },
    { 32800, "Share/End Meeting" },
    { 32801, "Join/Leave Meeting" },
    { 1646, "Participant View" },
    { 0, nullptr },
    { 1810, "Gallery" },
    { 0, nullptr },
    { 1811, "Use Cover Sheet" },
    { 1844, "Spotlight" },
    { 0, nullptr },
    { 1761, "Document Camera" },
};

// Null comes back for an unknown id as well as for an entry without a tip; QString::fromLatin1
// turns it into an empty string.
const char* TipOf(UINT id)
{
    for (const SButton& button : kButtons)
        if (button.id == id)
            return button.tip;
    return nullptr;
}

} // namespace

// Separators are decided against what was kept so far, not against the table. With 32800, 32801
// and 1646 removed, the separator after 1806 is kept, the next one finds 0 at the back and is
// dropped, and 1810 follows.
std::vector<UINT> CMainToolBar::ButtonCommands(const std::vector<UINT>& removed)
{
    std::vector<UINT> commands;
    for (const SButton& button : kButtons) {
        if (button.id == 0) {
            // No separator first or after another.
            if (!commands.empty() && commands.back() != 0)
                commands.push_back(0);
            continue;
        }
        if (std::find(removed.begin(), removed.end(), button.id) == removed.end())
            commands.push_back(button.id);
    }
    // A separator is added before it is known whether a command follows, so one may be left at the
    // end; at most one, because doubles were never added.
    if (!commands.empty() && commands.back() == 0)
        commands.pop_back();
    return commands;
}

bool CMainToolBar::Create(CFrameWnd& frame, const std::vector<UINT>& removed)
{
    QToolBar* bar = CreateBar(frame, QStringLiteral("mainToolBar"), QStringLiteral("Main Toolbar"), Qt::TopToolBarArea);
    if (!bar)
        return false;
    bar->setProperty("controlId", kBarId);
    bar->setIconSize(QSize(26, 26));
    for (UINT id : ButtonCommands(removed)) {
        if (id == 0) {
            bar->addSeparator();
        } else if (id == kPagePlaceholder) {
            m_pageEdit = new QLineEdit(bar);
            m_pageEdit->setObjectName(QStringLiteral("IDC_PAGE_NUMBER"));
            m_pageEdit->setProperty("controlId", kPageEditId);
            m_pageEdit->setAlignment(Qt::AlignCenter);
            m_pageEdit->setFixedWidth(90);
            m_pageEdit->setToolTip(QStringLiteral("Page number: type one and press Return"));
            // The command is posted, not sent, so the frame handles it after the edit's signal has
            // returned. The bar is the context object, which ends the connection when the bar is
            // destroyed.
            QObject::connect(m_pageEdit, &QLineEdit::returnPressed, bar,
                [this] { m_frame->PostMessage(WM_COMMAND, MAKEWPARAM(kGoToPageCommand, 0), 0); });
            bar->addWidget(m_pageEdit);
        } else {
            AddButton(id, ToolBarCommandIcon(id), QString::fromLatin1(TipOf(id)));
        }
    }
    // The indicator keeps to the right end of the bar.
    auto* spacer = new QWidget(bar);
    // The empty widget takes all spare width, which pushes the indicator added after it to the
    // right.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    m_indicator = new CReceiverIndicator(bar);
    bar->addWidget(m_indicator);
    return true;
}

void CMainToolBar::SetPageText(int page, int count)
{
    // While the edit has the focus its text is left alone, or a page change would overwrite a
    // number being typed.
    if (!m_pageEdit || m_pageEdit->hasFocus())
        return;
    const QString text = page == -32 ? QStringLiteral("Master")
        : count > 0                  ? QStringLiteral("%1 of %2").arg(page).arg(count)
                                     : QString();
    if (m_pageEdit->text() != text)
        m_pageEdit->setText(text);
}

// "3 of 12" gives 3; "Master", an empty edit, "0" and "-2" all give 0. Trimming comes first
// because a leading blank would make the first section empty.
int CMainToolBar::GetTypedPage() const
{
    if (!m_pageEdit)
        return 0;
    // What is typed, or the page number the edit shows before " of ".
    const QString first = m_pageEdit->text().trimmed().section(u' ', 0, 0);
    bool ok = false;
    const int page = first.toInt(&ok);
    return ok && page > 0 ? page : 0;
}

void CMainToolBar::SetReceiverState(bool sessionOpen)
{
    if (m_indicator)
        m_indicator->SetReceiverState(sessionOpen);
}

void CMainToolBar::SetShareButtonState(bool canShare)
{
    // The initial true matches the ordinary icon that Create() gives the button, so a first call
    // with true has nothing to change.
    if (canShare == m_shareState)
        return;
    m_shareState = canShare;
    if (QAction* button = FindButton(kShareCommand))
        button->setIcon(canShare ? ToolBarCommandIcon(kShareCommand) : ToolBarAlternateIcon(kShareCommand));
}

void CMainToolBar::SetJoinButtonState(bool canJoin)
{
    if (canJoin == m_joinState)
        return;
    m_joinState = canJoin;
    if (QAction* button = FindButton(kJoinCommand))
        button->setIcon(canJoin ? ToolBarCommandIcon(kJoinCommand) : ToolBarAlternateIcon(kJoinCommand));
}

void CMainToolBar::SetFullScreenButtonState(bool normal)
{
    if (normal == m_fullScreenState)
        return;
    m_fullScreenState = normal;
    if (QAction* button = FindButton(kFullScreenCommand))
        button->setIcon(normal ? ToolBarCommandIcon(kFullScreenCommand) : ToolBarAlternateIcon(kFullScreenCommand));
}

// Each call with true flips the picture, so a repeated call makes it blink; false always returns
// it to the ordinary icon. Calls of true, true, false leave it lit, unlit, unlit.
void CMainToolBar::BlinkParticipantsButton(bool toggle)
{
    m_participantsLit = toggle && !m_participantsLit;
    if (QAction* button = FindButton(kParticipantsCommand))
        button->setIcon(
            m_participantsLit ? ToolBarAlternateIcon(kParticipantsCommand) : ToolBarCommandIcon(kParticipantsCommand));
}
