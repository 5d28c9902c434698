#pragma once
// CImageSizeOptions: the "Image Size" page of the Options sheet. It sets the size of exported page
// pictures as fractions of the board ("SaveAsImageWidth", "SaveAsImageHeight") and whether both
// follow one another ("SaveAsImageKeepAspectRatio"), shown in pixels of the current board.

#include "capture/render/PaperSizes.h"
#include "platform/base/Size.h"

#include <QWidget>

#include <functional>
#include <memory>

class CProfileStore;

namespace Ui {
class ImageSizeOptions;
}

class CImageSizeOptions : public QWidget {
    Q_OBJECT
public:
    // board is the document's board size; an empty one stands for the screen's size.
    CImageSizeOptions(CProfileStore& settings, CSize board, QWidget* parent = nullptr);
    ~CImageSizeOptions() override;

    // Writes the settings; false (after message 59176) when a size is not a number of 50..5000.
    bool OnOK();
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }

private:
    void OnSizeEdited(bool width);
    void OnKeepToggled();
    void OnRestoreDefault();
    void WriteField(bool width, int value);

    std::unique_ptr<Ui::ImageSizeOptions> m_ui;
    CProfileStore& m_settings;
    std::function<void(const QString&)> m_message;
    CSize m_reference;
    double m_widthFraction = CPaperSizes::kDefaultImageFraction;
    double m_heightFraction = CPaperSizes::kDefaultImageFraction;
    bool m_keepAspect = true;
    bool m_widthEditedLast = true;
    bool m_writing = false;
};
