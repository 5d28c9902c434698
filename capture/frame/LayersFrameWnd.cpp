/*
 * Builds the layers panel's toolbar from a table and passes each click to the owner as a command
 * number. The number is also stored on the action as controlId, which UpdateFromView reads to ask
 * the panel whether that command can run now.
 */
#include "capture/frame/LayersFrameWnd.h"

#include "capture/frame/CommandPrompt.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2LayersView.h"

#include <QAction>
#include <QStyle>
#include <QToolBar>

namespace {

struct SLayerButton {
    unsigned command;
    const char* text;
    const char* name;
    QStyle::StandardPixmap icon;
};
// The buttons appear in this order; a new row here gets its click handling and its enabled state
// with no other change in this file.
constexpr SLayerButton kLayerButtons[] = {
    { CWB2LayersView::kCmdNewLayer, "New Layer", "newLayer", QStyle::SP_FileDialogNewFolder },
    { CWB2LayersView::kCmdDeleteLayer, "Delete Layer", "deleteLayer", QStyle::SP_TrashIcon },
    { CWB2LayersView::kCmdMoveLayerUp, "Move Layer Up", "moveLayerUp", QStyle::SP_ArrowUp },
    { CWB2LayersView::kCmdMoveLayerDown, "Move Layer Down", "moveLayerDown", QStyle::SP_ArrowDown },
};

} // namespace

CLayersFrameWnd::CLayersFrameWnd()
    : CFloatingPanelFrameWnd(QSize(253, 183), CWB2BgrView::kLayersPanel, CString(u"LayersWindowPos"))
{
    // Beside the document window on the right; the participants panel goes on the left.
    SetFirstPlaceBeside(Qt::TopRightCorner);
}

bool CLayersFrameWnd::CreateFrame(QWidget* owner, const CString& caption, SSettings settings)
{
    // The widget is named only after the base has made it, as Widget() is used unchecked below.
    if (!CreateAtStoredPlace(owner, caption, QSize(300, 320), std::move(settings)))
        return false;
    Widget()->setObjectName(QStringLiteral("LayersWindowPos"));
    return true;
}

void CLayersFrameWnd::CreateToolbarButtons()
{
    QToolBar* bar = ToolBar();
    if (!bar)
        return;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const SLayerButton& button : kLayerButtons) {
        QAction* action = bar->addAction(bar->style()->standardIcon(button.icon), QString::fromLatin1(button.text));
        action->setToolTip(QString::fromLatin1(button.text));
        ApplyCommandPrompt(*action, button.command);
        action->setObjectName(QString::fromLatin1(button.name));
        action->setProperty("controlId", int(button.command));
        // The command is copied into the handler, but onCommand is looked up at each click, so the
        // owner may set it after the buttons exist; while it is empty a click does nothing.
        QObject::connect(action, &QAction::triggered, [this, command = button.command] {
            if (onCommand)
                onCommand(command);
        });
    }
}

void CLayersFrameWnd::UpdateFromView(const CWB2LayersView& view)
{
    if (QWidget* window = Widget())
        window->setWindowTitle(view.Caption());
    if (QToolBar* bar = ToolBar())
        for (QAction* action : bar->actions())
            if (const int command = action->property("controlId").toInt(); command > 0)
                action->setEnabled(view.CanRun(unsigned(command)));
}
