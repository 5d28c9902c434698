/*
 * Lays out a dialog's controls again as it grows. The table and the window must be set before
 * Init, which records the first layout; until then OnSize does nothing. Each new layout starts
 * from those recorded rectangles and not from the current ones, so rounding errors do not add up.
 */
#include "platform/ui/DlgResizer.h"

#include "platform/ui/Wnd.h"

#include <algorithm>

namespace {

// The 16-bit cast keeps the sign, so a low half of 0xFFCE is a share of -50 and moves the control
// back.
int MoveShare(std::int32_t value) { return std::int16_t(value & 0xFFFF); }
int SizeShare(std::int32_t value) { return std::int16_t((std::uint32_t(value) >> 16) & 0xFFFF); }

} // namespace

HWND CDlgResizer::SetWindow(CWnd* dialog)
{
    m_dialog = dialog;
    return dialog ? dialog->m_hWnd : 0;
}

void CDlgResizer::Init(int width, int height)
{
    if (m_initialised || !m_table || !m_dialog || !m_dialog->GetWidget())
        return;
    QWidget* widget = m_dialog->GetWidget();
    if (width < 0 && height < 0) {
        m_initialWindow = widget->frameGeometry().size();
        m_initialClient = widget->size();
    } else {
        m_initialWindow = m_initialClient = QSize(width, height);
    }
    m_initialRects.clear();
    for (const SResizeRow* row = m_table; row->id != 0; ++row) {
        CWnd* control = row->id > 0 ? m_dialog->GetDlgItem(row->id) : nullptr;
        // A row without a control still gets an empty rectangle, which keeps the indexes in step
        // with the table for OnSize.
        m_initialRects.push_back(control && control->GetWidget() ? control->GetWidget()->geometry() : QRect());
    }
    m_initialised = true;
}

void CDlgResizer::OnSize(UINT type, int width, int height)
{
    if (!m_initialised || !m_dialog || !m_table || type == SIZE_MINIMIZED || width == 0 || height == 0)
        return;
    const int dx = std::max(0, width - m_initialClient.width());
    const int dy = std::max(0, height - m_initialClient.height());
    size_t index = 0;
    for (const SResizeRow* row = m_table; row->id != 0; ++row, ++index) {
        CWnd* control = row->id > 0 ? m_dialog->GetDlgItem(row->id) : nullptr;
        if (!control || !control->GetWidget() || m_initialRects[index].isNull())
            continue;
        QRect rect = m_initialRects[index];
        int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
        if (dx > 0) {
            // A growth of 150 with a share of 50 moves the control by 75 pixels.
            x += dx * MoveShare(row->horizontal) / 100;
            w += dx * SizeShare(row->horizontal) / 100;
        }
        if (dy > 0) {
            y += dy * MoveShare(row->vertical) / 100;
            h += dy * SizeShare(row->vertical) / 100;
        }
        control->GetWidget()->setGeometry(x, y, w, h);
    }
}
