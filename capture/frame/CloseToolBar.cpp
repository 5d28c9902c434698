/*
 * Builds a hidden toolbar from a fixed table of commands and shows or hides it on request. Create
 * puts the close button first, then the table's commands without the removed ones; the close
 * button posts its command to the frame window.
 */
#include "capture/frame/CloseToolBar.h"

#include "capture/frame/ToolBarIcons.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MessagePump.h"

#include <QPushButton>

#include <algorithm>

namespace {

struct SMasterButton {
    UINT id;
    const char* tip;
};
// An id of 0 stands for a separator.
const SMasterButton kMasterButtons[] = { { 0, nullptr }, { 32776, "Clear Page" }, { 0, nullptr }, { 57643, "Undo" },
    { 57644, "Redo" }, { 1806, "Delete Object(s)" }, { 0, nullptr }, { 1810, "Gallery" } };

} // namespace

bool CCloseToolBar::Create(CFrameWnd& frame, const std::vector<UINT>& removed)
{
    QToolBar* bar
        = CreateBar(frame, QStringLiteral("masterPageToolBar"), QStringLiteral("Master Page"), Qt::TopToolBarArea);
    if (!bar)
        return false;
    bar->setIconSize(QSize(26, 26));
    m_close = new QPushButton(QStringLiteral("Close Master Page"), bar);
    m_close->setObjectName(QStringLiteral("IDC_CLOSE_MASTER_PAGE"));
    m_close->setProperty("controlId", kCloseButtonId);
    m_close->setFlat(true);
    HWND hwnd = frame.m_hWnd;
    // Posting returns at once, so the command is handled after the click handler has finished.
    QObject::connect(m_close, &QPushButton::clicked, bar,
        [hwnd] { ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(kMasterPageCommand, 0), 0); });
    bar->addWidget(m_close);
    // A separator waits until a button follows it, so removed buttons leave no doubled ones.
    // Without 57643, 57644 and 1806, a single separator stands between Clear Page and Gallery.
    bool separatorPending = false;
    for (const SMasterButton& button : kMasterButtons) {
        if (button.id == 0) {
            separatorPending = true;
            continue;
        }
        if (std::find(removed.begin(), removed.end(), button.id) != removed.end())
            continue;
        if (separatorPending)
            bar->addSeparator();
        separatorPending = false;
        AddButton(button.id, ToolBarCommandIcon(button.id), QString::fromLatin1(button.tip));
    }
    bar->hide();
    return true;
}

void CCloseToolBar::Show(bool show)
{
    // isVisibleTo leaves the parent's own state out, so the comparison holds while the frame
    // itself is hidden.
    if (m_bar && m_bar->isVisibleTo(m_bar->parentWidget()) != show)
        m_bar->setVisible(show);
}

bool CCloseToolBar::IsShown() const { return m_bar && m_bar->isVisibleTo(m_bar->parentWidget()); }
