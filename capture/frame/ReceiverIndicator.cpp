/*
 * Shows a picture chosen by two remembered flags, session open and flipchart mode. Each setter
 * redraws when its flag really changes.
 */
#include "capture/frame/ReceiverIndicator.h"

#include "capture/frame/ToolBarIcons.h"

CReceiverIndicator::CReceiverIndicator(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("IDC_RECEIVER_INDICATOR"));
    setProperty("controlId", kControlId);
    setAlignment(Qt::AlignCenter);
    setToolTip(QStringLiteral("Whiteboard receiver detection indicator"));
    setContentsMargins(0, 0, 10, 0);
    // The first picture is drawn here, because a setter given the starting value returns without
    // drawing.
    ShowPicture();
}

void CReceiverIndicator::SetReceiverState(bool sessionOpen)
{
    if (sessionOpen == m_open)
        return;
    m_open = sessionOpen;
    ShowPicture();
}

void CReceiverIndicator::SetFlipchart(bool flipchart)
{
    if (flipchart == m_flipchart)
        return;
    m_flipchart = flipchart;
    ShowPicture();
}

void CReceiverIndicator::ShowPicture() { setPixmap(ReceiverIndicatorPixmap(m_open, m_flipchart)); }
