/*
 * Runs the document camera panel: it picks a camera, fits the live picture into the panel, and
 * moves the toolbars between the window and their own floating windows as full screen comes and
 * goes. CreatePanel must come first, since it makes the view, the recorder and the callbacks the
 * other methods rely on. Showing the panel then fills the device list and starts the camera;
 * hiding it stops the camera. Toolbar actions and the view's commands meet in RunCommand, and size
 * or mode changes end in LayoutVideoView. The recorder pulls frames through GetFrameImage on its
 * own thread, so the destructor drops it before anything else.
 */
#include "capture/frame/DocCamFrameWnd.h"

#include "capture/frame/BarPlace.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/gallery/CameraSettingsDlg.h"
#include "capture/gallery/DocCamView.h"
#include "platform/base/QtString.h"
#include "platform/base/RoundToInt.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "recorder/RecorderHelp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr const char16_t* kShowRecorderSetting = u"DocCamShowRecToolbar";
constexpr const char16_t* kDevicePathSetting = u"DocCamDevicePath";
// Both coordinate settings hold text of the form "x y", written when full screen ends and read
// when it begins again.
constexpr const char16_t* kToolbarCoordSetting = u"DocCamToolbarFloatCoord";
constexpr const char16_t* kRecorderCoordSetting = u"DocCamRecToolbarFloatCoord";
constexpr const char* kRecordingQuestion
    = "You are currently recording a session.\nDo you want to stop recording and exit?";

// The picture area: light grey around a black field, the picture fitted into it.
class CDocCamPanel : public QWidget {
public:
    // Set by CreatePanel to LayoutVideoView, so the picture is fitted again whenever the panel
    // changes size.
    std::function<void()> onResize;
    // A copy of the frame's mode that only selects the background colour; LayoutVideoView
    // refreshes it and then asks for a repaint.
    bool fullScreen = false;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), fullScreen ? QColor(Qt::black) : QColor(0xDC, 0xDC, 0xDC));
    }
};

// Keys of the panel's windows reach the frame first: Escape leaves full screen, else closes the
// panel; in full screen every key stops here.
class CEscapeFilter : public QObject {
public:
    // The parent is the watched widget, so the filter is deleted along with it. The frame is held
    // by reference and has to outlive that widget's key events.
    explicit CEscapeFilter(CDocCamFrameWnd& frame, QObject* parent)
        : QObject(parent)
        , m_frame(frame)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Outside full screen, keys other than Escape go on to the widget, so normal keyboard use
        // of the panel still works.
        if (key != Qt::Key_Escape && !m_frame.IsFullScreen())
            return false;
        return m_frame.OnEscapeKey(key);
    }

private:
    CDocCamFrameWnd& m_frame;
};

} // namespace

CDocCamFrameWnd::CDocCamFrameWnd(SSettings settings, SHooks hooks)
    : CFloatingPanelFrameWnd(QSize(320, 240), 4, CString(u"DocCamWindowPos"))
    , m_settingsCopy(std::move(settings))
    , m_hooks(std::move(hooks))
{
    // Without a readInt callback the member keeps its default and the recorder toolbar is shown; a
    // missing setting reads as 1, with the same result.
    if (m_settingsCopy.readInt)
        m_showRecorderToolbar = m_settingsCopy.readInt(kShowRecorderSetting, 1) > 0;
}

CDocCamFrameWnd::~CDocCamFrameWnd()
{
    // The recorder goes first: it stops asking the camera for frames.
    m_recorder.reset();
    if (m_settingsCopy.writeInt)
        m_settingsCopy.writeInt(kShowRecorderSetting, m_showRecorderToolbar ? 1 : 0);
    // The QPointers are null if the floating windows are already gone with their parent window,
    // and deleting null does nothing.
    delete m_toolbarFloat.data();
    delete m_recorderFloat.data();
}

CString CDocCamFrameWnd::ReadString(const char16_t* name) const
{
    // A missing callback gives an empty string, which ChooseDevice treats as no stored path.
    return m_settingsCopy.readString ? m_settingsCopy.readString(name) : CString();
}

void CDocCamFrameWnd::WriteString(const char16_t* name, const QString& value)
{
    if (m_settingsCopy.writeString)
        m_settingsCopy.writeString(name, FromQString(value));
}

// Builds the picture area and wires the view's callbacks before the frame is placed, because
// placing it can already cause resizes. The recorder comes last, and only once the frame exists.
// When no recorder can be made the panel still works, which is why other methods test m_recorder
// and m_recorderBar for null.
bool CDocCamFrameWnd::CreatePanel(QWidget* owner, CWnd* recorderParent, const CString& caption)
{
    auto* panel = new CDocCamPanel;
    panel->setObjectName(QStringLiteral("DocCamPanel"));
    m_panelWidget = panel;
    int showGrid = 0;
    if (m_settingsCopy.readInt)
        showGrid = m_settingsCopy.readInt(u"DocCamShowGrid", 0);
    m_view = new CDocCamView(showGrid > 0, panel);
    // The view gets the same device hooks as the frame, so the indexes handed to it refer to a
    // list from the same source.
    if (m_hooks.enumerateDevices)
        m_view->enumerateDevices = m_hooks.enumerateDevices;
    if (m_hooks.openDevice)
        m_view->openDevice = m_hooks.openDevice;
    m_view->onAddPicture = [this](const QImage& picture, bool asBackground) {
        if (m_hooks.addPicture)
            m_hooks.addPicture(picture, asBackground);
    };
    m_view->galleryFolder = [this] { return m_hooks.galleryFolder ? m_hooks.galleryFolder() : QString(); };
    m_view->onGalleryPictureSaved = [this](const QString& file) {
        if (m_hooks.onGalleryPictureSaved)
            m_hooks.onGalleryPictureSaved(file);
    };
    m_view->onPanelCommand = [this](unsigned command) { RunCommand(command); };
    m_view->showMessage = [](const QString& text) { AfxMessageBox(FromQString(text), MB_OK | MB_ICONWARNING); };
    // The callback may run before the recorder exists; LayoutVideoView then finds no recorder bar
    // and gives the whole area to the picture.
    panel->onResize = [this] { LayoutVideoView(); };

    if (!CreateAtStoredPlace(owner, caption, QSize(480, 420), m_settingsCopy))
        return false;
    // The window and the view each need a filter, because an event filter sees just the events of
    // the object it is installed on.
    Widget()->installEventFilter(new CEscapeFilter(*this, Widget()));
    m_view->installEventFilter(new CEscapeFilter(*this, m_view));

    // The recorder of the camera's frames, its toolbar below the picture.
    m_recorderParent = recorderParent;
    m_recorder = CreateScreenRecorder(kRecorderHostType);
    if (m_recorder && recorderParent) {
        m_recorder->SetRegLocation(u"Pindrel");
        m_recorder->SetCallbackInterface(this);
        m_recorder->SetParentWnd(recorderParent);
        if (QWidget* bar = m_recorder->GetToolBar(*recorderParent)) {
            m_recorderBar = bar;
            bar->setParent(panel);
            // Qt hides a widget when its parent changes, so visibility has to be set after
            // setParent.
            bar->setVisible(m_showRecorderToolbar);
        }
    }
    // Starts out empty and hidden; ToggleFullScreen moves the recorder bar into it and back. As a
    // child of the frame's window it is deleted with that window.
    m_recorderFloat = new QWidget(Widget(), Qt::Tool);
    m_recorderFloat->setWindowTitle(QStringLiteral("Recorder"));
    new QVBoxLayout(m_recorderFloat);
    m_recorderFloat->layout()->setContentsMargins(0, 0, 0, 0);
    m_recorderFloat->hide();
    return true;
}

void CDocCamFrameWnd::CreateToolbarButtons() { FillToolbar(false); }

// Rebuilds the toolbar from nothing for the given mode. Full screen drops the two "Add as"
// buttons, their separator and the camera list, and the last button's icon and tip change to offer
// the way back. Check marks are taken from current state, so a rebuild doesn't lose them.
void CDocCamFrameWnd::FillToolbar(bool fullScreen)
{
    QToolBar* bar = ToolBar();
    if (!bar)
        return;
    bar->clear();
    bar->setWindowTitle(QStringLiteral("Main Toolbar"));
    QStyle* style = QApplication::style();
    struct SButton {
        unsigned command;
        QStyle::StandardPixmap icon;
        const char* tip;
        bool inFullScreen;
    };
    static const SButton kButtons[] = {
        { kAddAsBackground, QStyle::SP_DesktopIcon, "Add as Background", false },
        { kAddAsObject, QStyle::SP_ArrowDown, "Add as Object", false },
        { 0, QStyle::SP_CustomBase, nullptr, false },
        { kAddToGallery, QStyle::SP_DialogSaveButton, "Add to Gallery", true },
        { kRecorderToolbar, QStyle::SP_MediaPlay, "Recorder Toolbar", true },
        { kGrid, QStyle::SP_FileDialogListView, "Grid", true },
        { kCameraSettings, QStyle::SP_FileDialogInfoView, "Camera Settings", true },
    };
    for (const SButton& button : kButtons) {
        if (fullScreen && !button.inFullScreen)
            continue;
        // An entry without a tip stands for a separator.
        if (!button.tip) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(style->standardIcon(button.icon), QString::fromLatin1(button.tip));
        // ToggleRecorderToolbar finds its action again by this number.
        action->setData(button.command);
        action->setProperty("controlId", button.command);
        if (button.command == kGrid || button.command == kRecorderToolbar) {
            action->setCheckable(true);
            action->setChecked(button.command == kGrid ? m_view && m_view->ShowsGrid() : m_showRecorderToolbar);
        }
        // Connected to triggered, not toggled: setChecked from code emits only toggled, so
        // updating a check mark doesn't run the command again.
        QObject::connect(action, &QAction::triggered, [this, command = button.command] { RunCommand(command); });
    }
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (!fullScreen) {
        m_deviceCombo = new QComboBox(bar);
        m_deviceCombo->setObjectName(QStringLiteral("DeviceCombo"));
        m_deviceCombo->setProperty("controlId", int(kDeviceList));
        m_deviceCombo->setMinimumWidth(220);
        m_deviceCombo->setMaxVisibleItems(5);
        for (const SDocCamDevice& device : m_devices)
            m_deviceCombo->addItem(device.friendlyName);
        // Device indexes count from 1 and combo rows from 0. Index 3 selects row 2, and index 0,
        // meaning no device, gives -1, which clears the selection.
        m_deviceCombo->setCurrentIndex(m_deviceIndex - 1);
        // The activated signal comes from the user's choice and not from setCurrentIndex, so
        // filling or resetting the list doesn't switch cameras.
        QObject::connect(
            m_deviceCombo, QOverload<int>::of(&QComboBox::activated), [this](int row) { OnDeviceSelected(row + 1); });
        bar->addWidget(m_deviceCombo);
    }
    bar->addWidget(spacer);
    m_fullScreenButton = new QToolButton(bar);
    m_fullScreenButton->setObjectName(QStringLiteral("FullScreenButton"));
    m_fullScreenButton->setProperty("controlId", int(kFullScreen));
    m_fullScreenButton->setIcon(
        style->standardIcon(fullScreen ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    m_fullScreenButton->setToolTip(fullScreen ? QStringLiteral("Full Screen Off") : QStringLiteral("Full Screen View"));
    QObject::connect(m_fullScreenButton, &QToolButton::clicked, [this] { ToggleFullScreen(); });
    bar->addWidget(m_fullScreenButton);
}

void CDocCamFrameWnd::RunCommand(unsigned command)
{
    switch (command) {
    case kAddAsBackground:
    case kAddAsObject:
    case kAddToGallery:
    case kGrid:
        if (m_view)
            m_view->RunCommand(command);
        // Stored after the view has run the command, so the setting holds the new grid state and
        // not the one before the click.
        if (command == kGrid && m_settingsCopy.writeInt && m_view)
            m_settingsCopy.writeInt(u"DocCamShowGrid", m_view->ShowsGrid() ? 1 : 0);
        break;
    case kFullScreen:
        ToggleFullScreen();
        break;
    case kLayoutVideo:
        LayoutVideoView();
        break;
    case kRecorderToolbar:
        ToggleRecorderToolbar();
        break;
    case kMainToolbar:
        if (m_toolbarFloat && m_toolbarFloat->isHidden())
            m_toolbarFloat->show();
        break;
    case kCameraSettings:
        // The dialog works on the view's open source by reference; with no source the command does
        // nothing.
        if (ICameraSource* source = m_view ? m_view->Source() : nullptr) {
            CCameraSettingsDlg settings(*source, Widget());
            if (m_hooks.runCameraSettings)
                m_hooks.runCameraSettings(settings);
            else
                settings.exec();
            if (QWidget* panel = Widget())
                panel->update();
        }
        break;
    default:
        break;
    }
}

// Returns a position counted from 1. With three devices and the stored path on the third the
// result is 3; if no path matches, the first device with the known vendor and product ids wins,
// and failing that the result is 1.
int CDocCamFrameWnd::ChooseDevice(const std::vector<SDocCamDevice>& devices, const QString& storedPath)
{
    if (devices.empty())
        return 0;
    if (!storedPath.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].devicePath == storedPath)
                return int(i) + 1;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].vendorId == kDocCamVendorId && devices[i].productId == kDocCamProductId)
            return int(i) + 1;
    return 1;
}

// Enumerates the devices again and recomputes the index from the stored path, since positions can
// shift when cameras are plugged in or removed. The list and index are refreshed even when there
// is no combo box to fill.
void CDocCamFrameWnd::FillDeviceList()
{
    m_devices = m_hooks.enumerateDevices ? m_hooks.enumerateDevices() : EnumerateVideoCaptureDevices();
    m_deviceIndex = ChooseDevice(m_devices, ToQString(ReadString(kDevicePathSetting)));
    if (!m_deviceCombo)
        return;
    m_deviceCombo->clear();
    for (const SDocCamDevice& device : m_devices)
        m_deviceCombo->addItem(device.friendlyName);
    m_deviceCombo->setCurrentIndex(m_deviceIndex - 1);
}

// Takes an index counted from 1 and ignores any outside the current list. The index and the stored
// path change only after the view has switched, so a failed switch leaves both on the camera in
// use.
void CDocCamFrameWnd::OnDeviceSelected(int deviceIndex)
{
    if (!m_view || deviceIndex < 1 || deviceIndex > int(m_devices.size()))
        return;
    if (!m_view->SwitchDevice(deviceIndex)) {
        // The view said why; the list goes back to the device in use.
        if (m_deviceCombo)
            m_deviceCombo->setCurrentIndex(m_deviceIndex - 1);
        return;
    }
    m_deviceIndex = deviceIndex;
    // The path is stored, not the index, so that the same camera is found even if its position in
    // the list changes.
    WriteString(kDevicePathSetting, m_devices[size_t(deviceIndex - 1)].devicePath);
}

void CDocCamFrameWnd::OnPanelShown()
{
    // Has to come before StartWithDevice, which uses the index chosen here.
    FillDeviceList();
    if (m_recorder)
        m_recorder->SetCallbackInterface(this);
    if (!m_view)
        return;
    // The window is the timer's context object, so the delayed close is dropped if the window is
    // destroyed first.
    if (!m_view->StartWithDevice(m_deviceIndex)) {
        // Nothing to show: the panel closes once this show has finished.
        QTimer::singleShot(0, Widget(), [this] {
            if (onCloseBox)
                onCloseBox(Kind());
        });
        return;
    }
    if (m_hooks.showCameraFolder)
        m_hooks.showCameraFolder();
    if (m_hooks.noteCameraShown)
        m_hooks.noteCameraShown();
    LayoutVideoView();
}

void CDocCamFrameWnd::OnPanelHidden()
{
    // Leaving full screen first puts the toolbars back into the window, saves the floating
    // positions and restores the old geometry before the panel disappears.
    if (m_fullScreen)
        ToggleFullScreen();
    if (m_view)
        m_view->StopCamera();
}

// Asks only while a recording runs. Answering no keeps the panel open and the recording going;
// answering yes stops the recording before the panel may hide.
bool CDocCamFrameWnd::CanHidePanel()
{
    if (!m_recorder || !m_recorder->IsRecording())
        return true;
    if (AfxMessageBox(CString::FromUtf8(kRecordingQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (m_recorderParent)
        m_recorder->Stop(*m_recorderParent);
    return true;
}

// Outside full screen a margin of 5 on each side is kept. For a 650 x 500 client, a 4 x 3 video
// and no bars, 640 x 490 is available; 4 * 490 = 1960 is not below 640 * 3 = 1920, so the width
// limits the size. The picture becomes 640 x 480 at x = 5, y = (490 - 480) / 2 + 5 = 10. An empty
// rectangle means there is no room or no video size.
QRect CDocCamFrameWnd::FitVideo(QSize client, QSize video, bool fullScreen, int toolbarHeight, int recorderHeight)
{
    const int availableWidth = client.width() - (fullScreen ? 0 : 10);
    const int availableHeight = fullScreen ? client.height() : client.height() - toolbarHeight - recorderHeight - 10;
    if (availableWidth <= 0 || availableHeight <= 0 || video.width() <= 0 || video.height() <= 0)
        return QRect();
    int width, height;
    // Compared as products: video width / height < available width / height.
    if (static_cast<long long>(video.width()) * availableHeight
        < static_cast<long long>(availableWidth) * video.height()) {
        height = availableHeight;
        width = RoundedMulDiv(availableHeight, video.width(), video.height());
    } else {
        width = availableWidth;
        height = RoundedMulDiv(availableWidth, video.height(), video.width());
    }
    const int x = (availableWidth - width) / 2 + 5;
    const int y = (availableHeight - height) / 2 + (fullScreen ? 0 : toolbarHeight + 5);
    return QRect(x, y, width, height);
}

QPoint CDocCamFrameWnd::FloatPoint(const QString& stored, const QRect& monitor, int defaultWidth, int captionHeight)
{
    // The monitor is passed as the only candidate, so a position stored on another screen isn't
    // accepted.
    return CBarPlace::FullScreenPlace(stored, { monitor }, monitor, captionHeight, defaultWidth);
}

void CDocCamFrameWnd::LayoutVideoView()
{
    if (!m_view || !m_panelWidget)
        return;
    QImage frame = m_view->LastFrame();
    // Before the first frame arrives, 4 x 3 stands in as the proportion.
    QSize video = frame.isNull() ? QSize(4, 3) : frame.size();
    // In full screen the recorder bar's parent is its floating window, so the bar takes no height
    // from the picture here.
    const bool barShown = m_recorderBar && m_recorderBar->parentWidget() == m_panelWidget && m_showRecorderToolbar;
    const int barHeight = barShown ? m_recorderBar->sizeHint().height() : 0;
    const QSize client = m_panelWidget->size();
    // The toolbar height is 0 because the main toolbar sits in the window's layout, outside the
    // panel's own area.
    QRect place = FitVideo(client, video, m_fullScreen, 0, barHeight);
    // When nothing fits, the view shrinks to one pixel instead of getting an empty rectangle.
    if (place.isEmpty())
        place = QRect(0, 0, 1, 1);
    m_view->setGeometry(place);
    if (barShown) {
        m_recorderBar->setGeometry(0, client.height() - barHeight, client.width(), barHeight);
        m_recorderBar->show();
    }
    // The cast holds because CreatePanel puts nothing but a CDocCamPanel into m_panelWidget.
    static_cast<CDocCamPanel*>(m_panelWidget.data())->fullScreen = m_fullScreen;
    m_panelWidget->update();
}

void CDocCamFrameWnd::PlaceFloatingWindows(const QRect& monitor)
{
    const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (m_toolbarFloat)
        m_toolbarFloat->move(FloatPoint(ToQString(ReadString(kToolbarCoordSetting)), monitor, 300, caption));
    if (m_recorderFloat)
        m_recorderFloat->move(FloatPoint(ToQString(ReadString(kRecorderCoordSetting)), monitor, 400, caption));
}

// Switches modes by moving the same toolbar and recorder bar between the window and the floating
// windows, then refilling the toolbar. The mode flag changes first, because the resizes that
// follow call LayoutVideoView, which reads it. Without a window or toolbar nothing changes, the
// flag included.
void CDocCamFrameWnd::ToggleFullScreen()
{
    QWidget* window = Widget();
    QToolBar* bar = ToolBar();
    if (!window || !bar)
        return;
    auto* frameLayout = qobject_cast<QVBoxLayout*>(window->layout());
    if (!m_fullScreen) {
        m_fullScreen = true;
        // Taken before the window covers the monitor, so that leaving full screen can restore it.
        m_savedGeometry = window->geometry();
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        // The toolbar floats in a window of its own with the four full-screen buttons.
        if (!m_toolbarFloat) {
            m_toolbarFloat = new QWidget(window, Qt::Tool);
            m_toolbarFloat->setWindowTitle(QStringLiteral("Main Toolbar"));
            new QVBoxLayout(m_toolbarFloat);
            m_toolbarFloat->layout()->setContentsMargins(0, 0, 0, 0);
        }
        if (frameLayout)
            frameLayout->removeWidget(bar);
        bar->setParent(m_toolbarFloat);
        m_toolbarFloat->layout()->addWidget(bar);
        FillToolbar(true);
        // Changing the parent hid the bar, so it must be shown again.
        bar->show();
        if (m_recorderBar && m_recorderFloat) {
            m_recorderBar->setParent(m_recorderFloat);
            m_recorderFloat->layout()->addWidget(m_recorderBar);
            // Inside the floating window the bar itself stays visible; the recorder switch shows
            // or hides the window around it.
            m_recorderBar->show();
        }
        PlaceFloatingWindows(monitor);
        window->setGeometry(monitor);
        window->showFullScreen();
        m_toolbarFloat->show();
        if (m_recorderFloat)
            m_recorderFloat->setVisible(m_showRecorderToolbar);
    } else {
        m_fullScreen = false;
        if (m_toolbarFloat) {
            // Saves where the user left the window, in the form PlaceFloatingWindows reads back: a
            // window at x = 200, y = 650 is stored as "200 650".
            WriteString(
                kToolbarCoordSetting, QStringLiteral("%1 %2").arg(m_toolbarFloat->x()).arg(m_toolbarFloat->y()));
            m_toolbarFloat->layout()->removeWidget(bar);
            m_toolbarFloat->hide();
        }
        bar->setParent(window);
        // Position 0 puts the toolbar back at the top of the window's layout.
        if (frameLayout)
            frameLayout->insertWidget(0, bar);
        FillToolbar(false);
        bar->show();
        if (m_recorderFloat) {
            WriteString(
                kRecorderCoordSetting, QStringLiteral("%1 %2").arg(m_recorderFloat->x()).arg(m_recorderFloat->y()));
            m_recorderFloat->hide();
        }
        if (m_recorderBar && m_panelWidget) {
            if (m_recorderFloat)
                m_recorderFloat->layout()->removeWidget(m_recorderBar);
            m_recorderBar->setParent(m_panelWidget);
            m_recorderBar->setVisible(m_showRecorderToolbar);
        }
        // The window returns to its normal state before the saved geometry is applied, so that the
        // geometry isn't set on a full-screen window.
        window->showNormal();
        if (m_savedGeometry.isValid())
            window->setGeometry(m_savedGeometry);
    }
    if (m_view)
        m_view->SetFullScreen(m_fullScreen);
    LayoutVideoView();
}

// Flips the flag, then applies it to the floating window in full screen or to the bar itself
// otherwise. The toolbar's check mark is brought into line too, and the new layout gives the freed
// height to the picture or takes it back.
void CDocCamFrameWnd::ToggleRecorderToolbar()
{
    m_showRecorderToolbar = !m_showRecorderToolbar;
    if (m_fullScreen) {
        if (m_recorderFloat)
            m_recorderFloat->setVisible(m_showRecorderToolbar);
    } else if (m_recorderBar) {
        m_recorderBar->setVisible(m_showRecorderToolbar);
    }
    if (QToolBar* bar = ToolBar())
        for (QAction* action : bar->actions())
            if (action->data().toUInt() == kRecorderToolbar)
                action->setChecked(m_showRecorderToolbar);
    LayoutVideoView();
}

bool CDocCamFrameWnd::OnEscapeKey(int key)
{
    // Returning true makes the event filter swallow the key; this is how full screen keeps other
    // keys from the view.
    if (key != Qt::Key_Escape)
        return true;
    if (m_fullScreen)
        ToggleFullScreen();
    else
        Close();
    return true;
}

void CDocCamFrameWnd::ShowRecorderHelp(int topic)
{
    if (IMainFrameApp* app = MainFrameApp())
        app->ShowHelpPage(CString((
            QString::fromLatin1(kavro::recorder::kRecorderHelpFolder) + u'/' + kavro::recorder::RecorderHelpPage(topic))
                                      .toStdU16String()));
}

// Copies the newest frame into the caller's buffer, which must hold width * height 32-bit pixels.
// The frame is stretched to the requested size without keeping its proportions. False means bad
// arguments or no frame yet, and the buffer is then left untouched.
bool CDocCamFrameWnd::GetFrameImage(std::uint32_t* bits, int width, int height)
{
    // The recorder's frame thread: the view's newest frame is read under its lock.
    if (!bits || width <= 0 || height <= 0 || !m_view)
        return false;
    const QImage frame = m_view->LastFrame();
    if (frame.isNull())
        return false;
    QImage target(width, height, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, width, height), frame);
    }
    // Rows go top first with no gap between them: at width 320, row 2 starts at pixel 640 and
    // takes 1280 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + size_t(width) * y, target.constScanLine(y), size_t(width) * 4);
    return true;
}
