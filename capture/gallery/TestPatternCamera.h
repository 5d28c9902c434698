#pragma once
// CTestPatternCamera: a camera without hardware: it delivers generated frames (colour bars, a
// moving square and a frame counter), so the document camera panel can be tried and tested
// anywhere.

#include "capture/gallery/CameraSource.h"

#include <mutex>

class CTestPatternCamera : public ICameraSource {
public:
    explicit CTestPatternCamera(QSize size);

    bool Start(QString& error) override;
    void Stop() override { m_running = false; }
    QSize FrameSize() const override { return m_size; }
    bool GrabFrame(QImage& frame) override;
    int FramesDelivered() const;
    // Brightness and contrast change the pattern, as a camera's would; automatic focus is a switch.
    std::vector<SCameraControl> Controls() override;
    bool SetControl(std::uint32_t id, int value) override;
    enum : std::uint32_t { kBrightness = 1, kContrast = 2, kAutoFocus = 3 };

private:
    QSize m_size;
    bool m_running = false;
    mutable std::mutex m_lock;
    int m_frames = 0;
    int m_brightness = 0; // -100..100
    int m_contrast = 100; // percent, 50..200
    bool m_autoFocus = true;
};
