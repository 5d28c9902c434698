#pragma once
// CCameraSettingsDlg: "Camera Settings", the settings the document camera's
// device offers (brightness, contrast, focus where the camera has them),
// each changed on the device at once. A setting another one rules (the focus
// while automatic focus is on) is shown but cannot be changed; Defaults puts
// every setting back to the device's own value.

#include "capture/gallery/CameraSource.h"

#include <QDialog>

#include <map>

class QWidget;

class CCameraSettingsDlg : public QDialog {
public:
    CCameraSettingsDlg(ICameraSource& source, QWidget* parent = nullptr);

    // The editor of a setting, by its id (a slider, a check box or a list); null when there is none.
    QWidget* Editor(std::uint32_t id) const;
    void RestoreDefaults();

private:
    void Build();
    // Reads the settings back: another setting may have ruled one in or out.
    void Refresh();
    void Apply(std::uint32_t id, int value);

    ICameraSource& m_source;
    std::map<std::uint32_t, QWidget*> m_editors;
    bool m_refreshing = false;
};
