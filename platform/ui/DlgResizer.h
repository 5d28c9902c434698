#pragma once
// CDlgResizer: moves and stretches a dialog's controls as the dialog grows,
// from a table of rows {control id, horizontal, vertical}; each direction
// packs the share (percent) of the growth by which the control moves in its
// low 16 bits and by which it grows in its high 16 bits. A row with id 0 ends
// the table; negative ids are skipped. A dialog smaller than at start keeps
// its first layout, and the first size is the smallest it can be dragged to.

#include "platform/ui/WinDefs.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class CWnd;

struct SResizeRow {
    int id;
    std::int32_t horizontal;
    std::int32_t vertical;
};

// A direction's value: move% in the low half, size% in the high half.
constexpr std::int32_t ResizeShare(int movePercent, int sizePercent)
{
    return std::int32_t((std::uint32_t(std::uint16_t(sizePercent)) << 16) | std::uint16_t(movePercent));
}

class CDlgResizer {
public:
    void SetControlTable(const SResizeRow* table) { m_table = table; }
    HWND SetWindow(CWnd* dialog);
    // Records the first layout, once; negative sizes take the dialog's own.
    void Init(int width, int height);
    void OnSize(UINT type, int width, int height);
    // The smallest size: the size at start (an empty size before Init).
    QSize MinimumTrackSize() const { return m_initialised ? m_initialWindow : QSize(); }
    bool IsInitialised() const { return m_initialised; }

private:
    const SResizeRow* m_table = nullptr;
    CWnd* m_dialog = nullptr;
    bool m_initialised = false;
    std::vector<QRect> m_initialRects;
    QSize m_initialClient;
    QSize m_initialWindow;
};
