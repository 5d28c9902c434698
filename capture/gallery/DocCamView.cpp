/*
 * Shows a live camera picture and takes still pictures from it. StartCamera opens the device and
 * starts a timer; each Tick grabs a frame, keeps it in m_frame under a lock and asks for a
 * repaint. TakePicture leaves a request that the next Tick with a frame answers through Capture,
 * which writes a JPEG to the gallery folder or hands the frame to a callback. The grid is drawn on
 * a copy while painting, so pictures taken do not contain it.
 */
#include "capture/gallery/DocCamView.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace {

// The picture is refreshed 4 times a second with the grid and 25 times without it.
constexpr int kGridPeriodMs = 250;
constexpr int kLivePeriodMs = 40;
const char* const kCannotCapture = "Could not capture video from your document camera.  Check that it is connected and "
                                   "not being used by another application.";

bool WriteJpeg(const QImage& picture, const QString& path)
{
    // Encoding goes to memory first, so a picture that cannot be encoded never touches the file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPEG", 90))
        return false;
    try {
        CAtomicFile file;
        if (!file.Open(CString::FromUtf8(path.toStdString()), CFile::modeCreate | CFile::modeWrite))
            return false;
        file.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
        file.Commit();
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

} // namespace

CDocCamView::CDocCamView(bool showGrid, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_showGrid(showGrid)
{
    setObjectName(QStringLiteral("DocCamView"));
    // paintEvent fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_timer, &QTimer::timeout, this, &CDocCamView::Tick);
    showMessage = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Tavrin"), text); };
}

CDocCamView::~CDocCamView() { StopCamera(); }

bool CDocCamView::StartCamera(int deviceIndex)
{
    m_running = false;
    m_source = openDevice(enumerateDevices(), deviceIndex);
    QString error;
    if (!m_source || !m_source->Start(error)) {
        if (!error.isEmpty())
            qWarning("Document camera: %s", qPrintable(error));
        // Without a source Tick and GetFrameImage do nothing, even if the timer still runs.
        m_source.reset();
        return false;
    }
    m_timer->start(m_showGrid ? kGridPeriodMs : kLivePeriodMs);
    m_running = true;
    return true;
}

void CDocCamView::Fail()
{
    if (showMessage)
        showMessage(QString::fromLatin1(kCannotCapture));
}

bool CDocCamView::StartWithDevice(int deviceIndex)
{
    if (deviceIndex != 0 && StartCamera(deviceIndex))
        return true;
    Fail();
    return false;
}

bool CDocCamView::SwitchDevice(int deviceIndex)
{
    // The old device has to be released first, since StartCamera opens the new one before it drops
    // the old source.
    StopCamera();
    if (StartCamera(deviceIndex))
        return true;
    Fail();
    return false;
}

// m_frame is kept, so the view goes on showing the last picture.
void CDocCamView::StopCamera()
{
    m_timer->stop();
    if (m_source)
        m_source->Stop();
    m_source.reset();
    m_running = false;
}

void CDocCamView::SetGrid(bool on)
{
    m_showGrid = on;
    // Starting a running timer again replaces its interval. A stopped camera gets the right one in
    // StartCamera.
    if (m_running)
        m_timer->start(on ? kGridPeriodMs : kLivePeriodMs);
    update();
}

QImage CDocCamView::LastFrame() const
{
    std::lock_guard lock(m_frameLock);
    // The copy shares its pixels until one side changes them, so drawing the grid on it leaves
    // m_frame as it was.
    return m_frame;
}

void CDocCamView::Tick()
{
    QImage frame;
    if (!m_source || !m_source->GrabFrame(frame))
        return;
    {
        std::lock_guard lock(m_frameLock);
        m_frame = frame;
    }
    // With the grid on a picture asked for is the frame just shown, without its grid.
    if (m_capturePending)
        Capture(frame);
    update();
}

void CDocCamView::TakePicture(Target target)
{
    m_target = target;
    m_capturePending = true;
    // Without the grid the picture is taken at once; with it the request waits for the timer. If
    // no frame is there, it stays open for a later tick.
    if (!m_showGrid)
        Tick();
}

void CDocCamView::Capture(const QImage& frame)
{
    // Cleared first, so a tick that runs while a callback is busy does not take the picture twice.
    m_capturePending = false;
    if (m_target == kTargetGallery) {
        if (!galleryFolder)
            return;
        const QString folder = galleryFolder();
        QDir().mkpath(folder);
        const QString file = GalleryFileName(folder, QDateTime::currentDateTime());
        if (WriteJpeg(frame, file) && onGalleryPictureSaved)
            onGalleryPictureSaved(file);
        return;
    }
    // The frame goes to the page directly; the person's clipboard is left alone.
    if (onAddPicture)
        onAddPicture(frame, m_target == kTargetBackground);
}

QString CDocCamView::GalleryFileName(const QString& folder, const QDateTime& when)
{
    // At 14:07:09 the name ends in "_140709.jpg"; a second picture in that second ends in
    // "_140709_2.jpg".
    const QString base = when.toString(QStringLiteral("ddMMyyyy_HHmmss"));
    QString name = QDir(folder).filePath(base + QStringLiteral(".jpg"));
    // Two pictures in one second keep both.
    for (int n = 2; QFileInfo::exists(name) && n < 1000; ++n)
        name = QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(base).arg(n));
    return name;
}

void CDocCamView::DrawGrid(QImage& frame, int clientWidth)
{
    const int width = frame.width(), height = frame.height();
    if (width <= 0 || height <= 0)
        return;
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xC0, 0xC0, 0xC0, 128));
    // The frame is scaled to the widget later, so the pen grows with it: 1920 pixels shown 640
    // wide give 3 + 1 = 4.
    pen.setWidth(width / std::max(1, clientWidth) + 1);
    p.setPen(pen);
    // A frame of 1920 x 1080 has steps of 160.5 and 120.5, so 11 and 8 lines make 12 columns and 9
    // rows. The added half keeps the steps above zero for tiny frames, where the loops would
    // otherwise not end.
    const double stepX = width / 12 + 0.5, stepY = height / 9 + 0.5;
    for (double x = stepX; x < width; x += stepX)
        p.drawLine(QPointF(x, 0), QPointF(x, height));
    for (double y = stepY; y < height; y += stepY)
        p.drawLine(QPointF(0, y), QPointF(width, y));
}

// Grabs a frame of its own and stretches it to the size of the caller's picture. On failure the
// target stays unchanged.
bool CDocCamView::GetFrameImage(QImage& target)
{
    QImage frame;
    if (!m_source || !m_source->GrabFrame(frame) || target.isNull())
        return false;
    target.fill(Qt::black);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), target.size()), frame);
    return true;
}

void CDocCamView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QImage frame = LastFrame();
    if (frame.isNull())
        return;
    if (m_showGrid)
        DrawGrid(frame, width());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame fills the widget whatever its proportions.
    p.drawImage(rect(), frame);
}

void CDocCamView::RunCommand(unsigned command)
{
    switch (command) {
    case kAddAsBackground:
        TakePicture(kTargetBackground);
        break;
    case kAddAsObject:
        TakePicture(kTargetObject);
        break;
    case kAddToGallery:
        TakePicture(kTargetGallery);
        break;
    case kGrid:
        SetGrid(!m_showGrid);
        break;
    default:
        if (onPanelCommand)
            onPanelCommand(command);
        break;
    }
}

void CDocCamView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    auto add = [this, &menu](unsigned command, const char* text) {
        QAction* action = menu.addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        return action;
    };
    add(kFullScreen, m_fullScreen ? "Full Screen Off" : "Full Screen View");
    menu.addSeparator();
    if (!m_fullScreen) {
        add(kAddAsBackground, "Add as Background");
        add(kAddAsObject, "Add as Object");
    }
    add(kAddToGallery, "Add to Gallery");
    add(kRecorderToolbar, "Recorder Toolbar");
    QAction* grid = add(kGrid, "Grid");
    grid->setCheckable(true);
    // The tick only shows the state; picking the entry toggles the grid through RunCommand.
    grid->setChecked(m_showGrid);
    add(kCameraSettings, "Camera Settings");
    menu.exec(event->globalPos());
}
