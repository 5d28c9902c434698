#pragma once
// CDisplay: the recorder bar's state and time display: a state icon, the
// sound icon when the recording has sound, and the time "HH:MM:SS" in white
// on black.

#include <QWidget>

class CDisplay : public QWidget {
    Q_OBJECT
public:
    enum State { Idle = 0, Recording = 1, Paused = 2 };
    explicit CDisplay(QWidget* parent = nullptr);

    void SetState(int state);
    int GetState() const { return m_state; }
    void SetTime(double seconds);
    void SetAudio(bool audio);
    bool HasAudio() const { return m_audio; }
    QString TimeText() const;
    QSize sizeHint() const override { return { 110, 24 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = Idle;
    double m_seconds = 0.0;
    bool m_audio = false;
};
