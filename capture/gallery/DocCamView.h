#pragma once
// CDocCamView: the document camera's picture. It shows the camera's frames (with an optional
// grid), takes pictures onto the page, as the page background or into the gallery's camera
// folder, and gives the screen recorder the current frame.

#include "capture/gallery/CameraSource.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;

class CDocCamView : public QWidget {
public:
    enum Command : unsigned {
        kAddAsBackground = 32788,
        kAddAsObject = 32789,
        kAddToGallery = 32790,
        kFullScreen = 32791,
        kGrid = 32793,
        kRecorderToolbar = 32794,
        kCameraSettings = 32795,
        kMainToolbar = 32796,
    };
    enum Target { kTargetObject = 0, kTargetBackground = 1, kTargetGallery = 2 };

    // showGrid: the stored "DocCamShowGrid".
    explicit CDocCamView(bool showGrid, QWidget* parent = nullptr);
    ~CDocCamView() override;

    // Where pictures go: the page (as an object or the background), the gallery's camera folder.
    std::function<void(const QImage& picture, bool asBackground)> onAddPicture;
    std::function<QString()> galleryFolder;
    std::function<void(const QString& file)> onGalleryPictureSaved;
    // Commands the panel around the view carries out (full screen, tool bars).
    std::function<void(unsigned command)> onPanelCommand;
    // A failure to show: a message box unless a test replaces it.
    std::function<void(const QString& text)> showMessage;
    // Devices and how to open them (tests give the test pattern camera).
    std::function<std::vector<SDocCamDevice>()> enumerateDevices = &EnumerateVideoCaptureDevices;
    std::function<std::unique_ptr<ICameraSource>(const std::vector<SDocCamDevice>&, int)> openDevice
        = &OpenVideoCaptureDevice;

    // Starts the camera (device 1-based; 0 none): false after telling the person why.
    bool StartWithDevice(int deviceIndex);
    bool SwitchDevice(int deviceIndex);
    void StopCamera();
    bool IsRunning() const { return m_running; }
    // The running camera's device; null while none runs.
    ICameraSource* Source() const { return m_running ? m_source.get() : nullptr; }
    bool ShowsGrid() const { return m_showGrid; }
    void SetGrid(bool on);
    void SetFullScreen(bool on) { m_fullScreen = on; }

    // A picture to the target: at once without the grid, at the next tick with it.
    void TakePicture(Target target);
    void RunCommand(unsigned command);
    // The recorder's frame, scaled onto black into target's size; false without a frame.
    bool GetFrameImage(QImage& target);
    // One display tick (the timer's work; tests call it).
    void Tick();

    QImage LastFrame() const;
    // The file name of a gallery picture taken at that time, made unique in the folder.
    static QString GalleryFileName(const QString& folder, const QDateTime& when);
    // The grid over a frame, as the view shows it in a client area that wide.
    static void DrawGrid(QImage& frame, int clientWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool StartCamera(int deviceIndex);
    void Capture(const QImage& frame);
    void Fail();

    std::unique_ptr<ICameraSource> m_source;
    QTimer* m_timer = nullptr;
    bool m_showGrid = false;
    bool m_running = false;
    bool m_fullScreen = false;
    bool m_capturePending = false;
    Target m_target = kTargetObject;
    mutable std::mutex m_frameLock;
    QImage m_frame;
};
