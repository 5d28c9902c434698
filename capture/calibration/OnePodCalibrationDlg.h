#pragma once
// COnePodCalibrationDlg: "Capture Calibration", the wizard that calibrates
// the whiteboard geometry from two marker taps. Step 1 asks where the
// receiver sits (a corner, or a side for the receivers that measure two
// distances), step 2 takes a tap at each of two board corners, step 3 shows
// the board size found; Finish keeps it. A reseller's board may skip step 1.
// The board's pen samples come from the main window while the wizard is
// registered with it; a tap is the mean of a stroke's last four samples.

#include "capture/calibration/CalibrationDataWB.h"
#include "common/DeviceServiceConnection.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <memory>

class ICaptureCalibrationHost;
class QPainter;
class QRect;
class QPoint;
namespace Ui {
class OnePodCalibrationDlg;
}

class COnePodCalibrationDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 347;
    enum : int {
        IDC_DIAGRAM = 1124,
        IDC_STEP_HEADER = 1242,
        IDC_STEP_DETAILS = 1243,
        IDC_BACK = 1923,
        IDC_NEXT = 1924,
        IDC_FINISH = 1925,
    };
    enum : int { kPlacement = 1, kRegistration = 2, kApply = 3 };
    static constexpr int kNoLocation = 4;
    static constexpr int kTapsNeeded = 2;
    static constexpr int kSamplesPerTap = 4;

    // Where the receiver sits at each location (0..3), for both kinds of receiver.
    static std::int32_t MountOf(int location, bool distanceReceiver);
    // The board corners (0 top-right, 1 top-left, 2 bottom-left, 3 bottom-right)
    // tapped for a location, in order.
    static std::array<int, 2> TargetsOf(int location, bool distanceReceiver);
    // A length as the apply step writes it: feet, then inches to the quarter
    // ("3", "7\u00BD", "\u00BE"), and metres with two decimals.
    struct SLengthText {
        CString feet, inches, metres;
    };
    static SLengthText LengthText(double metres);

    COnePodCalibrationDlg(CCalibrationDataWB* geometry, bool skipFlagA, bool skipFlagB, CWnd* parent,
        bool distanceReceiver, ICaptureCalibrationHost* host = nullptr);
    ~COnePodCalibrationDlg() override;

    int GetStep() const { return m_step; }
    int GetLocation() const { return m_location; }
    int GetTapIndex() const { return m_tapIndex; }
    // The number the header gives the current step (one lower without the placement step).
    int ShownStepNumber() const;
    bool IsLocationOffered(int location) const;
    CString GetHeader() const;
    CString GetDetails() const;
    // The size found by the taps, in metres and receiver units.
    double MeasuredWidthMetres() const { return m_widthMetres; }
    double MeasuredHeightMetres() const { return m_heightMetres; }

    // What a click in the diagram and the buttons do.
    void ChooseLocation(int location);
    void OnNext();
    void OnBack();
    void OnFinish();
    bool IsBackEnabled() const;
    bool IsNextEnabled() const;
    bool IsFinishShown() const;

    BOOL OnInitDialog() override;

protected:
    void CreateControls() override;
    void OnDestroy() override;

private:
    LRESULT OnPenSample(UINT message, const SPenSample* given);
    void OnTap(double x, double y);
    void BeginRegistration();
    void ShowStep(int step);
    void UpdateButtons();
    void PaintDiagram(QPainter& painter, const QRect& area) const;
    int LocationAt(const QRect& area, const QPoint& point) const;
    // The keyboard's choice in the diagram: the marked location, where an arrow leads from a
    // location, and what a key does (true when it is taken).
    int MarkedLocation() const;
    int LocationToward(int from, int key) const;
    bool OnDiagramKey(int key);
    void FocusFirstButton();
    void Warn(unsigned textId);

    CCalibrationDataWB* m_geometry;
    bool m_skipA;
    bool m_skipB;
    bool m_distanceReceiver;
    bool m_mirror;
    ICaptureCalibrationHost* m_host;
    int m_step = -1;
    int m_location = kNoLocation;
    int m_keyLocation = kNoLocation; // marked by the keyboard
    std::array<int, 2> m_targets { 0, 0 };
    int m_tapIndex = 0;
    bool m_tapAccepted = false; // a tap of this registration was accepted
    std::array<SPenSample, kSamplesPerTap> m_ring {};
    int m_sampleCount = 0;
    bool m_penDown = false;
    bool m_warning = false; // a warning box is up: taps are ignored
    double m_widthMetres = 0.0, m_heightMetres = 0.0;
    double m_widthUnits = 0.0, m_heightUnits = 0.0;
    std::unique_ptr<Ui::OnePodCalibrationDlg> m_ui;
};
