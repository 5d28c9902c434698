#pragma once
// CLayersFrameWnd: the floating frame of the layers panel. Its toolbar holds the layer commands
// (new, delete, move up, move down; renaming is a double click on a layer's name) and its
// caption names the page whose layers show. The buttons follow what the panel allows.

#include "platform/ui/FloatingPanelFrame.h"

#include <functional>

class CWB2LayersView;

class CLayersFrameWnd : public CFloatingPanelFrameWnd {
public:
    CLayersFrameWnd();

    // Makes the hidden frame over owner at its stored place.
    bool CreateFrame(QWidget* owner, const CString& caption, SSettings settings);
    // The caption and the buttons' states from the panel.
    void UpdateFromView(const CWB2LayersView& view);

    // What a button does: the owner runs the command on the panel.
    std::function<void(unsigned command)> onCommand;

protected:
    void CreateToolbarButtons() override;
};
