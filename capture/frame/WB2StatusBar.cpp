#include "capture/frame/WB2StatusBar.h"

bool CWB2StatusBar::Create(CFrameWnd& frame, UINT id)
{
    // The texts that size the panes; the message pane stretches instead.
    const CString sizing[kPaneCount]
        = { CString(), u"Autodetected version 9.9 Kavro hardware on Com 1 xxxxxxxxxxxxxxxxx", u"?  ", u" 9999%",
              u"  Page: 99 of 99, started 10:58 am  ", u" Duration: 123:45:67" };
    // A prompt needs more room than the message pane alone leaves it.
    return CStatusBar::Create(frame, sizing, id, kPaneDevice + 1);
}

void CWB2StatusBar::SetDeviceTextColour(bool useColour, const QColor& colour)
{
    m_useDeviceColour = useColour;
    m_deviceColour = colour;
    SetPaneTextColour(kPaneDevice, useColour ? &m_deviceColour : nullptr);
}
