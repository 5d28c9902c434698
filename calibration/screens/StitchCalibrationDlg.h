#pragma once
// The target screen of a system of several stitched receivers: the device
// library shows no targets of its own, so the user presses each target the
// library asks for; the library computes the calibration, and its block is
// stored as a device setting.

#include "calibration/CalibrationConnection.h"
#include "calibration/CalibrationRect.h"

#include <QDialog>
#include <QPoint>

#include <vector>

class CStitchCalibrationDlg : public QDialog, public ICalibrationPortWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kPodLocation = 14;

    CStitchCalibrationDlg(
        ICalibrationConnection* connection, WB_PORTe port, const CalibrationRect& rectangle, QWidget* parent = nullptr);
    ~CStitchCalibrationDlg() override;

    void PostPortMessage(
        unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData* pen) override;

    int CurrentTarget() const { return m_current; }
    const std::vector<QPoint>& Targets() const { return m_targets; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void HandlePortMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void Finish();
    void StartSeries();

    ICalibrationConnection* m_connection;
    WB_PORTe m_port;
    CalibrationRect m_rect;
    std::vector<QPoint> m_targets;
    int m_current = 0;
    bool m_pressed = false;
    ICalibrationPortWindow* m_previousPortWindow = nullptr;
};
