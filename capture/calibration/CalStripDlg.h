#pragma once
// CCalStripDlg: "Shortcut Strip". The printed strip on the board is found by
// two taps of a marker, its upper-left and its lower-right corner; the second
// must lie where a strip of its size (about 100 x 175 board units) ends. Once
// both are in, the dialog closes by itself after five seconds unless Retry
// starts over. The board's pen samples come from the main window while the
// dialog is registered with it; the capture geometry maps them onto the board.

#include "platform/base/Rect.h"
#include "platform/ui/Dialog.h"

#include <memory>

class ICaptureCalibrationHost;
struct SPenSample;
namespace Ui {
class CalStripDlg;
}

class CCalStripDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 238;
    enum : int {
        IDC_INSTRUCTION = 1054,
        IDC_BOARD = 1055,
        IDC_RETRY = 1056,
        IDC_STRIP_MARKER = 1057,
        IDC_STATUS = 1151
    };
    enum : int { kNoTap = 0, kUpperLeftTaken = 1, kComplete = 2 };
    static constexpr UINT_PTR kCountdownTimer = 119;
    static constexpr UINT kCountdownMs = 1000;
    static constexpr int kCountdownSeconds = 5;
    // Where the lower-right corner lies from the upper-left, and how far off it may be.
    static constexpr int kStripWidth = 100, kStripWidthSlack = 60;
    static constexpr int kStripHeight = 175, kStripHeightSlack = 40;
    // How far past the board the upper-left corner may lie.
    static constexpr int kUpperLeftSlack = 400;

    CCalStripDlg(int boardLeft, int boardTop, int boardRight, int boardBottom, int stripLeft, int stripTop,
        int stripRight, int stripBottom, bool showStrip, ICaptureCalibrationHost* host = nullptr,
        CWnd* parent = nullptr);
    ~CCalStripDlg() override;

    // After OK: the upper-left and lower-right corners tapped (board units).
    const CRect& GetStripRect() const { return m_strip; }
    int GetTapState() const { return m_tapState; }
    int GetCountdown() const { return m_countdown; }
    // The texts shown, for tests and screenshots.
    CString GetInstruction() const;
    CString GetStatus() const;

    // A tap at board units; what a pen stroke of a marker ends in.
    void OnTap(int x, int y);
    void OnRetry();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void CreateControls() override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    LRESULT OnPenDown(const SPenSample* sample);
    LRESULT OnPenUp(const SPenSample* sample);
    void SetInstruction(unsigned id);
    void SetStatus(const CString& text);
    void PlaceMarker();
    void UpdateButtons();
    void StopCountdown();

    ICaptureCalibrationHost* m_host;
    CRect m_board;
    CRect m_defaultStrip;
    CRect m_strip;
    bool m_showStrip;
    int m_tapState = kNoTap;
    bool m_penAccepted = false;
    int m_countdown = 0;
    std::unique_ptr<Ui::CalStripDlg> m_ui;
};
