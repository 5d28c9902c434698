#pragma once
// COptionsSheet: the device settings ("System Preferences"). The System page
// edits the connection of one application's slot (4: the pen as a mouse,
// 3: capture); the Projection page, while the mouse slot's receiver is open,
// the projection's calibration and the stylus buttons. OK first asks every page to
// validate, then applies each and keeps whether it changed anything.

#include "frontend/DeviceSettingsHost.h"

#include <QDialog>

#include <memory>
#include <optional>

class CPortSettingsDlg;
class CGeneralSettingsDlg;
class QTabWidget;

class COptionsSheet : public QDialog {
    Q_OBJECT
public:
    COptionsSheet(IDeviceSettingsHost& host, const QString& title, std::int32_t appId, int firstPage = 0,
        QWidget* parent = nullptr);
    ~COptionsSheet() override;

    std::int32_t AppId() const { return m_appId; }
    bool SystemChanged() const { return m_systemChanged; }
    bool ProjectionChanged() const { return m_projectionChanged; }
    CPortSettingsDlg* SystemPage() const { return m_system; }
    CGeneralSettingsDlg* ProjectionPage() const { return m_projection; }
    QTabWidget* Pages() const { return m_tabs; }
    void SetPosition(QPoint position) { m_position = position; }

    void accept() override;
    void reject() override;
    // Ends with OK without applying the pages (the Projection page's calibrate button).
    void EndWithoutApplying();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::int32_t m_appId;
    QTabWidget* m_tabs = nullptr;
    CPortSettingsDlg* m_system = nullptr;
    CGeneralSettingsDlg* m_projection = nullptr;
    bool m_systemChanged = false;
    bool m_projectionChanged = false;
    std::optional<QPoint> m_position;
};
