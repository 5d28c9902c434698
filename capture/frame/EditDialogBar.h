#pragma once
// CEditDialogBar: the picture edit bar shown beside a picture being edited. Its Crop and Select
// Color buttons are command items of the frame (the page view switches between cropping and
// picking the transparent colour); its slider sets the picture's opacity through the owner.

#include "platform/base/Rect.h"
#include "platform/base/WinTypes.h"

#include <QPointer>

class CFrameWnd;
class QAction;
class QLabel;
class QSlider;
class QWidget;

class IEditDialogBarCallbackInterface {
public:
    virtual ~IEditDialogBarCallbackInterface() = default;
    // A new opacity; tracking while the slider's thumb is held (the last value follows once
    // the thumb is let go, without tracking).
    virtual void OnEditBarValue(int percent, bool tracking) = 0;
    // The bar was hidden by its owner's choice or closed.
    virtual void OnEditBarClosed() = 0;
};

class CEditDialogBar {
public:
    enum : UINT {
        kIdCrop = 1427,
        kIdSelectColour = 1428,
        kIdRightEnd = 1429,
        kIdLeftEnd = 1430,
        kIdValueLabel = 1432,
        kIdSlider = 1680,
    };

    CEditDialogBar(CFrameWnd& frame, IEditDialogBarCallbackInterface& owner);
    ~CEditDialogBar();

    // Shows the bar over the view beside the picture (client pixels) with its opacity, making
    // it anew for another view.
    void ShowBeside(QWidget* view, const CRect& picture, int percent);
    // Hides the bar; the owner hears of it.
    void Hide();
    bool IsShown() const;

    // Moves the slider and the label (negative values count as 0) and tells the owner.
    void SetValue(int percent);
    int GetValue() const;
    // The label's text for a value: empty at 0 and 100.
    static QString ValueText(int percent);

    QWidget* GetWidget() const { return m_bar; }
    QSlider* Slider() const { return m_slider; }
    QLabel* ValueLabel() const { return m_value; }
    QAction* FindButton(UINT id) const;

private:
    void Create(QWidget* parent);
    void ShowValue(int percent);

    CFrameWnd& m_frame;
    IEditDialogBarCallbackInterface& m_owner;
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_parent;
    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
    bool m_updating = false;
};
