/*
 * Sends left presses and double clicks to the panel in the list's own coordinates, bypassing Qt's
 * handling, and leaves the other buttons to the base class.
 */
#include "capture/frame/LayersListBox.h"

#include "capture/frame/WB2LayersView.h"

#include <QMouseEvent>

CLayersListBox::CLayersListBox(CWB2LayersView& view, QWidget* parent)
    : QListWidget(parent)
    , m_view(view)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
}

void CLayersListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
        return;
    }
    m_view.ClickAt(event->position().toPoint(), false);
}

void CLayersListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Raised only around the call, so whatever ClickAt runs can ask InDoubleClick.
    m_doubleClick = true;
    m_view.ClickAt(event->position().toPoint(), true);
    m_doubleClick = false;
}
