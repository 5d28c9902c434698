#pragma once
// CLayersListBox: the list of the layers panel, one row per layer with the layer's id as the
// row's data. A left press or double click on a row goes to the panel, which knows what the
// row's cells do; the list keeps no selection of its own.

#include <QListWidget>

class CWB2LayersView;

class CLayersListBox : public QListWidget {
public:
    // The view that owns the list and handles its clicks.
    explicit CLayersListBox(CWB2LayersView& view, QWidget* parent = nullptr);

    // True while a double click is handled.
    bool InDoubleClick() const { return m_doubleClick; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CWB2LayersView& m_view;
    bool m_doubleClick = false;
};
