#pragma once
// CReceiverIndicator: the picture at the right end of the main toolbar that tells whether the
// board's receiver has an open device session, drawn for the whiteboard or the flipchart.

#include <QLabel>

class CReceiverIndicator : public QLabel {
public:
    static constexpr int kControlId = 1790;

    explicit CReceiverIndicator(QWidget* parent = nullptr);

    // The picture for the state and the capture mode; the state is remembered.
    void SetReceiverState(bool sessionOpen);
    void SetFlipchart(bool flipchart);
    bool GetReceiverState() const { return m_open; }
    bool IsFlipchart() const { return m_flipchart; }

private:
    void ShowPicture();

    bool m_open = true;
    bool m_flipchart = false;
};
