#pragma once
// The full-screen target screen of a calibration run: shows the targets one
// after the other over the calibrated rectangle, collects one tap per target
// from the port's pen messages and adds it to the new transform. Embedded
// units collect the taps in the device and compute there.

#include "calibration/CalibrationConnection.h"
#include "calibration/CalibrationRect.h"
#include "calibration/CalibrationTransform.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QWidget;

class CCalibrationDlg : public QDialog, public ICalibrationPortWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultPointsToCollect = 50;

    // targets are pixels inside rectangle; transform is filled, not owned.
    CCalibrationDlg(ICalibrationConnection* connection, WB_PORTe port, bool embedded, std::vector<QPoint> targets,
        CCalibrationTransform* transform, const CalibrationRect& rectangle, QWidget* parent = nullptr);
    ~CCalibrationDlg() override;

    // Any thread: the message is handled later on the dialog's thread.
    void PostPortMessage(
        unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData* pen) override;

    int CurrentTarget() const { return m_current; }
    const std::vector<QPoint>& Targets() const { return m_targets; }
    bool IsDebug() const { return m_debug; }
    bool IsAutoAdvance() const { return m_autoAdvance; }
    int PointsToCollect() const { return m_pointsToCollect; }
    QListWidget* DebugLog() const { return m_log; }
    bool IsStoring() const { return m_embedded && m_current >= static_cast<int>(m_targets.size()); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void HandlePortMessage(
        unsigned message, std::uintptr_t wParam, std::intptr_t lParam, bool hasPen, SCalibrationPenData pen);
    void OnPenDown(const SCalibrationPenData& pen);
    void OnPenMove(const SCalibrationPenData& pen);
    void OnPenUp(const SCalibrationPenData& pen, bool automatic);
    void OnStoreTimer();
    void Log(bool down, bool move, bool up, double x, double y);
    void CreateDebugPanel();
    void DestroyDebugPanel();
    void UpdateCursor();
    bool AllTargetsDone() const { return m_current >= static_cast<int>(m_targets.size()); }

    ICalibrationConnection* m_connection;
    WB_PORTe m_port;
    bool m_embedded;
    CalibrationRect m_rect;
    std::vector<QPoint> m_targets;
    CCalibrationTransform* m_transform;
    ICalibrationPortWindow* m_previousPortWindow = nullptr;
    int m_current = 0;
    bool m_penDown = false;
    std::deque<SCalibrationPenData> m_samples;
    bool m_autoAdvance = false;
    bool m_debug = false;
    int m_pointsToCollect = kDefaultPointsToCollect;
    // Hidden switches: typed keys consume a working copy from its end.
    const std::u16string m_debugSequence = u"TRAWN";
    const std::u16string m_autoAdvanceSequence = u"KELP";
    std::u16string m_debugKeys = m_debugSequence;
    std::u16string m_autoAdvanceKeys = m_autoAdvanceSequence;
    QTimer m_storeTimer;

    QWidget* m_debugPanel = nullptr;
    QListWidget* m_log = nullptr;
    QCheckBox* m_autoAdvanceBox = nullptr;
    QComboBox* m_pointsBox = nullptr;
    QCheckBox* m_debugOffBox = nullptr;
    QStringList m_logLines;
};
