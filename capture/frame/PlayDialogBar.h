#pragma once
// CPlayDialogBar: the "Playback Control" bar of the main window. Its three buttons send the
// document's replay commands (rewind, play or stop, to the end); the position slider, the
// speed list and the "All Pages" and "Loop" boxes report to the owner through
// IPlayDialogBarCallbackInterface, which hands each call to the active document. While the
// thumb is dragged the bar seeks at most once per 100 ms, and once more after the drag.

#include "platform/ui/WinDefs.h"

#include <QToolBar>

#include <functional>

class QCheckBox;
class QComboBox;
class QSlider;
class QTimer;
class QToolButton;

class IPlayDialogBarCallbackInterface {
public:
    virtual ~IPlayDialogBarCallbackInterface() = default;
    virtual void Seek(int position) = 0;
    virtual void SetSpeed(double factor) = 0;
    virtual void SetAllPages(bool allPages) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void OnBeginTrack() = 0;
    virtual void OnEndTrack() = 0;
};

class CPlayDialogBar : public QToolBar {
public:
    enum : UINT {
        kIdRewind = 1682,
        kIdPlayStop = 1683,
        kIdToEnd = 1684,
        kIdSlider = 1681,
        kIdSpeed = 1685,
        kIdAllPages = 1210,
        kIdLoop = 1211,
        kSeekTimer = 113,
    };
    static constexpr int kSeekDelayMs = 100;
    static constexpr double kSpeeds[] = { 0.5, 1.0, 2.0, 4.0, 8.0 };

    // sendCommand carries the buttons' commands into the owner's command routing.
    CPlayDialogBar(QWidget* parent, std::function<void(UINT)> sendCommand);

    void SetCallback(IPlayDialogBarCallbackInterface* callback) { m_callback = callback; }
    void SetPlayButtonState(bool stopped);
    bool IsPlayButtonStopped() const { return m_stoppedLook; }
    void SetSpeedSelection(double factor);
    int GetSpeedSelection() const;
    void SetAllPagesCheck(bool check);
    void SetLoopCheck(bool check);
    void EnableSpeedCombo(bool enable);
    void EnableAllPagesCheck(bool enable);
    void EnableLoopCheck(bool enable);
    // The slider's range and position; it is enabled when the range is not a single value.
    void SetRange(int lowest, int highest, int current);
    // Enables the three buttons as the command routing says (the owner asks it for each id).
    void UpdateButtons(const std::function<bool(UINT)>& isEnabled);

    // The speed list's texts: "0.5x", "1x", "2x", "4x", "8x".
    static QString SpeedText(double factor);

    // The slider's drag events as the bar handles them (tests drive them directly).
    void OnThumbTrack();
    void OnEndScroll();
    bool IsSeekPending() const { return m_seekPending; }
    void FireSeekTimer();

    QSlider* Slider() const { return m_slider; }
    QComboBox* SpeedCombo() const { return m_speed; }
    QCheckBox* AllPagesBox() const { return m_allPages; }
    QCheckBox* LoopBox() const { return m_loop; }
    QToolButton* Button(UINT id) const;

private:
    void StartSeekTimer();
    void PaintPlayButton();

    std::function<void(UINT)> m_sendCommand;
    IPlayDialogBarCallbackInterface* m_callback = nullptr;
    QToolButton* m_rewind = nullptr;
    QToolButton* m_playStop = nullptr;
    QToolButton* m_toEnd = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_speed = nullptr;
    QCheckBox* m_allPages = nullptr;
    QCheckBox* m_loop = nullptr;
    QTimer* m_seekTimer = nullptr;
    bool m_seekPending = false;
    bool m_allPagesState = false;
    bool m_loopState = false;
    bool m_stoppedLook = true;
};
