#pragma once
// CScreenGrabber: copies a rectangle of the X11 screen into memory, through
// shared memory (XShm) when the server offers it and XGetImage otherwise.
// Pixels are 32-bit BGRX, rows top-down. Works only on an X11 display.

#include <QRect>

#include <cstdint>
#include <memory>
#include <string>

namespace kavro::media {

class CScreenGrabber {
public:
    CScreenGrabber();
    ~CScreenGrabber();
    CScreenGrabber(const CScreenGrabber&) = delete;
    CScreenGrabber& operator=(const CScreenGrabber&) = delete;

    // Connects to the display (DISPLAY when empty). False without X11.
    bool Open(const std::string& display = {});
    // The whole screen in screen coordinates; empty before Open.
    QRect ScreenRect() const;
    // Prepares grabs of area (clipped to the screen); false when nothing is left.
    bool SetArea(const QRect& area);
    QRect Area() const { return m_area; }
    // Grabs the area; the pixels stay valid until the next grab.
    bool Grab();
    const uint8_t* Pixels() const { return m_pixels; }
    int Stride() const { return m_stride; }
    bool UsesSharedMemory() const;

private:
    struct SX11;
    std::unique_ptr<SX11> m_x;
    QRect m_area;
    const uint8_t* m_pixels = nullptr;
    int m_stride = 0;
};

} // namespace kavro::media
