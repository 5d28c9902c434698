#pragma once
// CV4l2Camera: a video capture device of the kernel's video interface. It captures at the
// device's largest picture size (uncompressed YUYV or motion JPEG), on a thread of its own that
// keeps the newest frame; grabbing copies that frame under a lock.

#include "capture/gallery/CameraSource.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CV4l2Camera : public ICameraSource {
public:
    explicit CV4l2Camera(QString devicePath);
    ~CV4l2Camera() override;

    bool Start(QString& error) override;
    void Stop() override;
    QSize FrameSize() const override { return m_size; }
    bool GrabFrame(QImage& frame) override;
    // The device's user and camera controls (brightness, contrast, focus where it has them).
    std::vector<SCameraControl> Controls() override;
    bool SetControl(std::uint32_t id, int value) override;

    // True when the node captures pictures (not a metadata or output node).
    static bool CanCapture(const QString& devicePath);

private:
    struct SBuffer {
        void* start = nullptr;
        size_t length = 0;
    };
    void Capture();
    QImage Decode(const uint8_t* data, size_t size) const;
    void ReleaseBuffers();
    // The open device, or the device opened for a moment to ask it; -1 when it cannot be opened.
    int ControlDescriptor(bool& opened) const;

    QString m_path;
    int m_fd = -1;
    uint32_t m_pixelFormat = 0;
    QSize m_size;
    size_t m_bytesPerLine = 0;
    std::vector<SBuffer> m_buffers;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::mutex m_lock;
    QImage m_newest;
};
