#pragma once
// CAskToCalibrateDlg: the notice that offers to calibrate an uncalibrated
// board. OK starts the calibration (the caller's action) and closes it.

#include "frontend/SpecialPopupDialog.h"

#include <functional>
#include <memory>

namespace Ui {
class AskToCalibrateDlg;
}

class CAskToCalibrateDlg : public CSpecialPopupDialog {
    Q_OBJECT
public:
    static constexpr int kVisibleMs = 30000;
    explicit CAskToCalibrateDlg(std::function<void()> calibrate, QWidget* parent = nullptr);
    ~CAskToCalibrateDlg() override;

    void accept() override;

private:
    std::unique_ptr<Ui::AskToCalibrateDlg> m_ui;
    std::function<void()> m_calibrate;
};
