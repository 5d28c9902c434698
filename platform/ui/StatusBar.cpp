/*
 * Fills the main window's status bar with a row of label panes, then changes them by index. Create
 * comes first: until it succeeds the pane list is empty, so the setters do nothing and GetPaneText
 * gives an empty string. Bar and labels belong to Qt and are held by QPointer, which turns null
 * when Qt deletes them.
 */
#include "platform/ui/StatusBar.h"
#include "platform/base/QtString.h"

#include "platform/ui/FrameWnd.h"

#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace {

} // namespace

bool CStatusBar::Create(CFrameWnd& frame, std::span<const CString> sizingTexts, UINT id, int promptPanes)
{
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    if (!window || sizingTexts.empty())
        return false;
    m_id = id;
    m_bar = window->statusBar();
    m_panes.clear();
    for (size_t i = 0; i < sizingTexts.size(); ++i) {
        auto* label = new QLabel(m_bar);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        // Pane 0 is a normal widget whatever promptPanes says. With promptPanes 3 and five texts,
        // panes 1 and 2 are covered along with it, while 3 and 4 stay in sight.
        if (i == 0) {
            m_bar->addWidget(label, 1);
        } else {
            int width = label->fontMetrics().horizontalAdvance(ToQString(sizingTexts[i])) + 8;
            label->setMinimumWidth(width);
            label->setFrameShape(QFrame::StyledPanel);
            // The bar's message covers its normal widgets, which stand left of the permanent ones.
            if (int(i) < promptPanes)
                m_bar->addWidget(label);
            else
                m_bar->addPermanentWidget(label);
        }
        m_panes.emplace_back(label);
    }
    return true;
}

void CStatusBar::SetPaneText(int index, const CString& text)
{
    if (index < 0 || index >= GetCount() || !m_panes[index])
        return;
    m_panes[index]->setPixmap(QPixmap());
    m_panes[index]->setText(ToQString(text));
}

CString CStatusBar::GetPaneText(int index) const
{
    if (index < 0 || index >= GetCount() || !m_panes[index])
        return CString();
    return FromQString(m_panes[index]->text());
}

void CStatusBar::SetPaneIcon(int index, const QIcon& icon)
{
    if (index < 0 || index >= GetCount() || !m_panes[index])
        return;
    // A pane showing an icon reads back as empty text.
    m_panes[index]->setText(QString());
    m_panes[index]->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
}

void CStatusBar::SetPaneTextColour(int index, const QColor* colour)
{
    if (index < 0 || index >= GetCount() || !m_panes[index])
        return;
    m_panes[index]->setStyleSheet(colour ? QStringLiteral("color: %1").arg(colour->name()) : QString());
}

void CStatusBar::Show(bool show)
{
    if (m_bar)
        m_bar->setVisible(show);
}

// Looks at the bar's own state alone, so a bar in a hidden window can still count as visible.
bool CStatusBar::IsVisible() const { return m_bar && !m_bar->isHidden(); }
