#pragma once
// CGalleryDialogBar: the gallery window's size-and-view bar: icon and list view buttons, small
// and large buttons and the thumbnail size slider (50 to 500).

#include <QWidget>

#include <functional>

class QSlider;
class QToolButton;

class CGalleryDialogBar : public QWidget {
public:
    explicit CGalleryDialogBar(QWidget* parent = nullptr);

    // The slider moved (or a size button set it): its position.
    std::function<void(int position)> onThumbnailSize;
    // A view button was clicked: true for the list (details) view.
    std::function<void(bool details)> onViewMode;

    void SetDetailsMode(bool details);
    // The size buttons: the slider moves there (50..500) and reports it.
    void SetSliderPosition(int position);
    int SliderPosition() const;
    bool SliderGroupVisible() const;

private:
    QToolButton* m_icons = nullptr; // 1435
    QToolButton* m_list = nullptr; // 1436
    QToolButton* m_small = nullptr; // 1438
    QToolButton* m_large = nullptr; // 1437
    QSlider* m_slider = nullptr; // 3001
};
