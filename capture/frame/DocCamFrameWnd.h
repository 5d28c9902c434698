#pragma once
// CDocCamFrameWnd: the document camera panel, a floating panel frame of the document window. It
// shows the camera's picture (CDocCamView) kept in the camera's proportions, a toolbar with the
// picture commands, the grid, the recorder toolbar switch, the camera list and a full-screen
// button, and below the picture the toolbar of a screen recorder that records the camera's frames
// (host type 2). In full screen the panel covers its monitor, the toolbar floats in a window of
// its own and the recorder toolbar in a small "Recorder" window; Escape leaves full screen, and
// out of it closes the panel.

#include "capture/frame/ScreenRecorder.h"
#include "capture/gallery/CameraSource.h"
#include "platform/ui/FloatingPanelFrame.h"

#include <QComboBox>
#include <QImage>
#include <QPointer>

class CCameraSettingsDlg;
#include <QRect>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

class CDocCamView;
class CWnd;
class QAction;

class CDocCamFrameWnd : public CFloatingPanelFrameWnd, public IRecorderHost {
public:
    enum Command : unsigned {
        kAddAsBackground = 32788,
        kAddAsObject = 32789,
        kAddToGallery = 32790,
        kFullScreen = 32791,
        kLayoutVideo = 32792,
        kGrid = 32793,
        kRecorderToolbar = 32794,
        kCameraSettings = 32795,
        kMainToolbar = 32796,
        kDeviceList = 32797,
    };
    // The recorder's capture type for frames of the document camera.
    static constexpr int kRecorderHostType = 2;

    // What the panel does with pictures; the program gives the page and the gallery.
    struct SHooks {
        std::function<bool(const QImage& picture, bool asBackground)> addPicture;
        std::function<QString()> galleryFolder;
        std::function<void(const QString& file)> onGalleryPictureSaved;
        // The gallery's folder tree shows the camera's pictures folder.
        std::function<void()> showCameraFolder;
        // Devices and how to open them (tests give the test pattern camera).
        std::function<std::vector<SDocCamDevice>()> enumerateDevices;
        std::function<std::unique_ptr<ICameraSource>(const std::vector<SDocCamDevice>&, int)> openDevice;
        // The camera was shown: the device service notes that one is used ("DocCamDetected").
        std::function<void()> noteCameraShown;
        // The camera's settings dialog runs modally unless a test answers it.
        std::function<void(CCameraSettingsDlg&)> runCameraSettings;
    };

    // Reads "DocCamShowRecToolbar" from the settings.
    CDocCamFrameWnd(SSettings settings, SHooks hooks);
    // Deletes the recorder and writes "DocCamShowRecToolbar".
    ~CDocCamFrameWnd() override;

    // Makes the hidden frame over owner, its bars and the recorder (whose dialogs belong to
    // recorderParent). False when the frame cannot be made.
    bool CreatePanel(QWidget* owner, CWnd* recorderParent, const CString& caption);
    // The picture area the panel host moves into the frame.
    QWidget* PanelWidget() const { return m_panelWidget; }
    CDocCamView* View() const { return m_view; }
    IScreenRecorder* Recorder() const { return m_recorder.get(); }
    QComboBox* DeviceCombo() const { return m_deviceCombo; }

    void OnPanelShown() override;
    void OnPanelHidden() override;
    bool CanShowPanel() override { return true; }
    bool CanHidePanel() override;

    // The devices of the system, and the one to use: the stored path, else the maker's camera,
    // else the first; 0 without devices.
    void FillDeviceList();
    int DeviceIndex() const { return m_deviceIndex; }
    static int ChooseDevice(const std::vector<SDocCamDevice>& devices, const QString& storedPath);
    void OnDeviceSelected(int deviceIndex);

    void ToggleFullScreen();
    bool IsFullScreen() const { return m_fullScreen; }
    void ToggleRecorderToolbar();
    bool IsRecorderToolbarShown() const { return m_showRecorderToolbar; }
    void LayoutVideoView();
    // Escape leaves full screen, else closes the panel as its close box does; every key
    // reaching here counts as handled.
    bool OnEscapeKey(int key);

    // Where the picture of a video goes in the client area (width x height, the toolbar and the
    // recorder bar heights already known): kept in proportion and centred.
    static QRect FitVideo(QSize client, QSize video, bool fullScreen, int toolbarHeight, int recorderHeight);
    // Where a floating window of that default width goes on the monitor: the stored "x y" when
    // a point just inside its caption lies on that monitor, else centred across and three
    // quarters down.
    static QPoint FloatPoint(const QString& stored, const QRect& monitor, int defaultWidth, int captionHeight);

    // --- IRecorderHost: the camera's current frame for the recorder's frame thread.
    bool GetFrameImage(std::uint32_t* bits, int width, int height) override;
    void ShowRecorderHelp(int topic) override;
    bool CanPlayRecording() override { return true; }
    void OnRecordingSaved() override { }
    bool ShowPauseDialogOption() override { return false; }

protected:
    void CreateToolbarButtons() override;

private:
    void RunCommand(unsigned command);
    void FillToolbar(bool fullScreen);
    void PlaceFloatingWindows(const QRect& monitor);
    CString ReadString(const char16_t* name) const;
    void WriteString(const char16_t* name, const QString& value);

    SSettings m_settingsCopy;
    SHooks m_hooks;
    QPointer<QWidget> m_panelWidget;
    CDocCamView* m_view = nullptr; // owned by the panel widget, which outlives the recorder
    QPointer<QWidget> m_recorderBar;
    QPointer<QComboBox> m_deviceCombo;
    QPointer<QToolButton> m_fullScreenButton;
    QPointer<QWidget> m_toolbarFloat;
    QPointer<QWidget> m_recorderFloat;
    std::unique_ptr<IScreenRecorder> m_recorder;
    CWnd* m_recorderParent = nullptr;
    std::vector<SDocCamDevice> m_devices;
    int m_deviceIndex = 0;
    bool m_fullScreen = false;
    bool m_showRecorderToolbar = true;
    QRect m_savedGeometry;
};
