/*
 * Builds the row of view buttons and the thumbnail size slider, and turns clicks into two
 * callbacks. A view click first switches the bar itself through SetDetailsMode and then reports.
 * The size buttons go through SetSliderPosition, so the slider is the one place the size is kept.
 */
#include "capture/gallery/GalleryDialogBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

CGalleryDialogBar::CGalleryDialogBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SizeBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto button = [this, layout](const char* name, const char* tip, QStyle::StandardPixmap icon, bool checkable) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(tip));
        b->setIcon(QApplication::style()->standardIcon(icon));
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    m_icons = button("IDC_ICONS", "Icons", QStyle::SP_FileDialogContentsView, true);
    m_list = button("IDC_LIST", "List", QStyle::SP_FileDialogListView, true);
    layout->addSpacing(8);
    m_small = button("IDC_SMALL", "Small Icons", QStyle::SP_ArrowDown, false);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("IDC_SLIDER"));
    m_slider->setToolTip(QStringLiteral("Slider"));
    m_slider->setRange(50, 500);
    m_slider->setValue(100);
    m_slider->setTickPosition(QSlider::NoTicks);
    layout->addWidget(m_slider, 1);
    m_large = button("IDC_LARGE", "Large Icons", QStyle::SP_ArrowUp, false);

    // The two view buttons work as a pair: the clicked one's new state decides.
    connect(m_icons, &QToolButton::clicked, this, [this](bool checked) {
        // Qt has already flipped the clicked button here. Clicking Icons while it is checked
        // unchecks it, so the bar goes to the list view: a click on either button switches views.
        SetDetailsMode(!checked);
        if (onViewMode)
            onViewMode(!checked);
    });
    connect(m_list, &QToolButton::clicked, this, [this](bool checked) {
        SetDetailsMode(checked);
        if (onViewMode)
            onViewMode(checked);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (onThumbnailSize)
            onThumbnailSize(value);
    });
    connect(m_small, &QToolButton::clicked, this, [this] { SetSliderPosition(50); });
    connect(m_large, &QToolButton::clicked, this, [this] { SetSliderPosition(500); });
    SetDetailsMode(false);
}

// Sets the bar's own state and reports nothing: setChecked does not emit clicked, so the handlers
// are not entered again.
void CGalleryDialogBar::SetDetailsMode(bool details)
{
    m_icons->setChecked(!details);
    m_list->setChecked(details);
    for (QWidget* w :
        { static_cast<QWidget*>(m_small), static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_large) })
        w->setVisible(!details);
}

void CGalleryDialogBar::SetSliderPosition(int position)
{
    position = std::clamp(position, 50, 500);
    // setValue emits valueChanged only for a new value, so a repeated position is reported by
    // hand. With the slider at 50, Small Icons reports 50 here; from 100, setValue does it.
    if (m_slider->value() == position && onThumbnailSize)
        onThumbnailSize(position);
    m_slider->setValue(position);
}

int CGalleryDialogBar::SliderPosition() const { return m_slider->value(); }

// isHidden reads the slider's own hide flag; isVisible would also be false while the window is not
// shown.
bool CGalleryDialogBar::SliderGroupVisible() const { return !m_slider->isHidden(); }
