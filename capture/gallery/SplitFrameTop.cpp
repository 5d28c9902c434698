/*
 * Stacks a bold title label over the folder tree in a column without margins, and hands the lists,
 * settings and options on to the tree.
 */
#include "capture/gallery/SplitFrameTop.h"

#include <QLabel>
#include <QVBoxLayout>

CSplitFrameTop::CSplitFrameTop(
    CGalleryLists& lists, IGalleryTreeSettings& settings, CDirTreeCtrl::SOptions options, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Gallery"), this);
    title->setObjectName(QStringLiteral("IDC_GALLERY_TITLE"));
    title->setContentsMargins(3, 3, 3, 3);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    m_pTree = new CDirTreeCtrl(lists, settings, std::move(options), this);
    // The stretch of 1 gives the tree all height the title leaves over.
    layout->addWidget(m_pTree, 1);
}
