#pragma once
// CWB2StatusBar: the main window's status bar. Its six panes come in a fixed order, each as wide
// as its sizing text, the first stretching: messages, the device and meeting text, an icon, the
// zoom, the page and the meeting's duration. The device pane may show its text in a colour of
// its own. The main window writes the panes.

#include "platform/ui/StatusBar.h"

#include <QColor>

class CWB2StatusBar : public CStatusBar {
public:
    enum Pane { kPaneMessage, kPaneDevice, kPaneIcon, kPaneZoom, kPanePage, kPaneDuration, kPaneCount };

    // Makes the six panes at the bottom of the frame.
    bool Create(CFrameWnd& frame, UINT id);

    // The device pane's text colour: the bar's own colour while the flag is set, else the
    // usual text colour.
    void SetDeviceTextColour(bool useColour, const QColor& colour);
    bool UsesDeviceTextColour() const { return m_useDeviceColour; }
    QColor DeviceTextColour() const { return m_deviceColour; }

private:
    bool m_useDeviceColour = false;
    QColor m_deviceColour;
};
