#pragma once
// CSplitFrameTop: the gallery's left pane: a "Gallery" title over the folder tree.

#include "capture/gallery/DirTreeCtrl.h"

#include <QWidget>

class CSplitFrameTop : public QWidget {
public:
    CSplitFrameTop(CGalleryLists& lists, IGalleryTreeSettings& settings, CDirTreeCtrl::SOptions options,
        QWidget* parent = nullptr);
    CDirTreeCtrl* Tree() const { return m_pTree; }

private:
    CDirTreeCtrl* m_pTree = nullptr;
};
