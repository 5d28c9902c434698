#pragma once
// CGeneralSettingsDlg: the Projection page of the device settings. It starts
// a calibration of the projected screen and chooses what the stylus's two
// side buttons do; the choices reach the service only on OK.

#include "frontend/DeviceSettingsHost.h"
#include "frontend/OptionsPageInterface.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class GeneralSettingsDlg;
}

class CGeneralSettingsDlg : public QWidget, public IOptionsPageInterface {
    Q_OBJECT
public:
    static constexpr int kDefaultBig = 3; // Right Click
    static constexpr int kDefaultSmall = 5; // Show/Hide Tool Palette

    // endSheet: ends the sheet at once with OK, without applying its pages.
    CGeneralSettingsDlg(IDeviceSettingsHost& host, std::function<void()> endSheet, QWidget* parent = nullptr);
    ~CGeneralSettingsDlg() override;

    bool ApplyOptions(bool validateOnly) override;
    bool IsPageCreated() const override { return true; }
    bool IsModified() const override { return m_changed; }

    void UpdateCalibrateButton();
    // The stylus picture: the file beside the program when it loads, else
    // the built-in one; magenta becomes the face colour.
    static QImage StylusPicture(const QString& programFolder, const QColor& face);
    static QImage MaskedOnFace(QImage picture, const QColor& face);

private:
    std::unique_ptr<Ui::GeneralSettingsDlg> m_ui;
    IDeviceSettingsHost& m_host;
    std::function<void()> m_endSheet;
    int m_readBig = kDefaultBig;
    int m_readSmall = kDefaultSmall;
    bool m_changed = false;
    QTimer m_timer;
};
