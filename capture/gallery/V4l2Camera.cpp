/*
 * Streams pictures from a Video4Linux device through memory-mapped buffers. Start opens the
 * device, settles a format, maps and queues the buffers and launches the capture thread; that
 * thread takes filled buffers, decodes them and stores the result as the newest picture, which
 * GrabFrame hands out. The newest picture is shared under the lock, whereas the descriptor, format
 * and buffers are set before the thread starts and changed only after it is joined. Controls can
 * be read and set with or without a running capture.
 */
#include "capture/gallery/V4l2Camera.h"

#include "capture/gallery/YuyvFrame.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A signal can interrupt a device call before it has done its work, so such a call is repeated;
// other errors go back to the caller with errno intact.
int Ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// The largest frame size the device offers for a pixel format; the first of equal widths.
QSize LargestSize(int fd, uint32_t pixelFormat)
{
    QSize best;
    v4l2_frmsizeenum size {};
    size.pixel_format = pixelFormat;
    // The driver ends the list by failing the call; the limit of 256 ends it if the driver does
    // not.
    for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 256; ++size.index) {
        const QSize candidate = size.type == V4L2_FRMSIZE_TYPE_DISCRETE
            ? QSize(static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height))
            : QSize(static_cast<int>(size.stepwise.max_width), static_cast<int>(size.stepwise.max_height));
        // The best size begins as an invalid -1 by -1, so a reported size beats it, and a format
        // without listed sizes returns an invalid one.
        if (candidate.width() > best.width())
            best = candidate;
        // A stepwise or continuous entry describes the whole range at once, so its maximum is the
        // answer and there is nothing further to list.
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
            break;
    }
    return best;
}

} // namespace

CV4l2Camera::CV4l2Camera(QString devicePath)
    : m_path(std::move(devicePath))
{
}

CV4l2Camera::~CV4l2Camera() { Stop(); }

bool CV4l2Camera::CanCapture(const QString& devicePath)
{
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability capability {};
    // One physical device can have several nodes. The general capabilities cover all of them, so
    // the node's own are used where the driver gives them.
    const bool ok = Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0
        && ((capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities)
            & V4L2_CAP_VIDEO_CAPTURE;
    ::close(fd);
    return ok;
}

bool CV4l2Camera::Start(QString& error)
{
    // Starting again first ends the earlier capture, so its thread, mappings and descriptor are
    // not lost when the members are overwritten.
    Stop();
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        error = QStringLiteral("%1 cannot be opened: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Uncompressed pictures when the device offers them at its largest size, else motion JPEG.
    const QSize yuyv = LargestSize(m_fd, V4L2_PIX_FMT_YUYV);
    const QSize jpeg = LargestSize(m_fd, V4L2_PIX_FMT_MJPEG);
    // Motion JPEG wins only when it is strictly wider: 1920 against 640 picks it, while equal
    // widths, or no listed sizes for either, pick YUYV.
    m_pixelFormat = jpeg.width() > yuyv.width() ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    const QSize wanted = m_pixelFormat == V4L2_PIX_FMT_MJPEG ? jpeg : yuyv;
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The current format fills the structure first, so that the device keeps its present size when
    // no sizes were listed.
    Ioctl(m_fd, VIDIOC_G_FMT, &format);
    if (wanted.isValid()) {
        format.fmt.pix.width = static_cast<uint32_t>(wanted.width());
        format.fmt.pix.height = static_cast<uint32_t>(wanted.height());
    }
    format.fmt.pix.pixelformat = m_pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may alter the request and still report success, so the format it settled on is
    // checked here, and its values, not the wanted ones, are kept below.
    if (Ioctl(m_fd, VIDIOC_S_FMT, &format) < 0
        || (format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV && format.fmt.pix.pixelformat != V4L2_PIX_FMT_MJPEG)) {
        error = QStringLiteral("%1 offers no picture format this program reads.").arg(m_path);
        Stop();
        return false;
    }
    m_pixelFormat = format.fmt.pix.pixelformat;
    m_size = QSize(static_cast<int>(format.fmt.pix.width), static_cast<int>(format.fmt.pix.height));
    // A driver may pad its rows; the picture is read row by row at the step it gives.
    m_bytesPerLine = format.fmt.pix.bytesperline;

    v4l2_requestbuffers request {};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant another number than four. With at least two, it can fill one buffer
    // while another is being decoded.
    if (Ioctl(m_fd, VIDIOC_REQBUFS, &request) < 0 || request.count < 2) {
        error = QStringLiteral("%1 is in use by another program.").arg(m_path);
        Stop();
        return false;
    }
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) < 0)
            break;
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
        if (start == MAP_FAILED)
            break;
        // Buffers are added from index 0 without gaps, so a position in m_buffers equals the
        // driver's buffer index, which Capture relies on. A failure ends the loop, but two mapped
        // buffers are enough to go on.
        m_buffers.push_back({ start, buffer.length });
        Ioctl(m_fd, VIDIOC_QBUF, &buffer);
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_buffers.size() < 2 || Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) {
        error = QStringLiteral("%1 does not start capturing.").arg(m_path);
        Stop();
        return false;
    }
    // Stop left this flag set, and the new thread would end at once if it were not cleared first.
    m_stop = false;
    m_thread = std::thread(&CV4l2Camera::Capture, this);
    return true;
}

void CV4l2Camera::Capture()
{
    while (!m_stop) {
        pollfd ready { m_fd, POLLIN, 0 };
        // The timeout of 100 milliseconds lets the loop look at m_stop even when no frames arrive,
        // which bounds the time Stop waits here.
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(m_fd, VIDIOC_DQBUF, &buffer) < 0)
            continue;
        if (buffer.index < m_buffers.size()) {
            const SBuffer& mapped = m_buffers[buffer.index];
            QImage frame
                = Decode(static_cast<const uint8_t*>(mapped.start), std::min<size_t>(buffer.bytesused, mapped.length));
            // A frame that cannot be decoded is dropped and the previous picture stays. Decoding
            // happens before the lock is taken, so GrabFrame waits only for the move.
            if (!frame.isNull()) {
                std::lock_guard lock(m_lock);
                m_newest = std::move(frame);
            }
        }
        // The buffer is returned only after decoding, because the driver may overwrite it from
        // then on. Buffers not returned would leave the driver none to fill.
        Ioctl(m_fd, VIDIOC_QBUF, &buffer);
    }
}

QImage CV4l2Camera::Decode(const uint8_t* data, size_t size) const
{
    if (m_pixelFormat == V4L2_PIX_FMT_MJPEG) {
        QImage image;
        image.loadFromData(data, static_cast<int>(size), "JPEG");
        // Data that is not a readable JPEG leaves the image null, and converting a null image
        // gives a null one, which Capture skips.
        return image.convertToFormat(QImage::Format_RGB32);
    }
    return CYuyvFrame::Decode(data, size, m_size, m_bytesPerLine);
}

bool CV4l2Camera::GrabFrame(QImage& frame)
{
    std::lock_guard lock(m_lock);
    // Before the first decoded frame and after Stop there is no picture. Between frames the same
    // one is handed out again.
    if (m_newest.isNull())
        return false;
    frame = m_newest;
    return true;
}

void CV4l2Camera::ReleaseBuffers()
{
    for (const SBuffer& buffer : m_buffers)
        ::munmap(buffer.start, buffer.length);
    m_buffers.clear();
}

// The order matters: the thread is joined before its buffers are unmapped, and streaming ends
// before the mappings and descriptor go. Each step copes with a capture that never started or is
// only half set up, so Start's failure paths and the destructor can call this too.
void CV4l2Camera::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        ReleaseBuffers();
        ::close(m_fd);
        m_fd = -1;
    }
    std::lock_guard lock(m_lock);
    m_newest = QImage();
}

// The caller must close the descriptor only when opened comes back true; otherwise it belongs to
// the running capture.
int CV4l2Camera::ControlDescriptor(bool& opened) const
{
    opened = false;
    if (m_fd >= 0)
        return m_fd;
    const int fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    opened = fd >= 0;
    return fd;
}

std::vector<SCameraControl> CV4l2Camera::Controls()
{
    std::vector<SCameraControl> controls;
    bool opened = false;
    const int fd = ControlDescriptor(opened);
    if (fd < 0)
        return controls;
    v4l2_queryctrl query {};
    // With this flag the driver returns the first control whose number is higher than the given
    // one, so the walk starts from zero.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // The driver lists its controls one after the other; a bound keeps a faulty one from looping.
    for (int count = 0; count < 256 && Ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0; ++count) {
        const std::uint32_t id = query.id;
        // The driver has replaced the id with the plain number found. The flag is put back before
        // any continue, so that skipped controls move the walk on too.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        if (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY))
            continue;
        SCameraControl control;
        switch (query.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            control.kind = SCameraControl::EKind::kRange;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            control.kind = SCameraControl::EKind::kSwitch;
            break;
        case V4L2_CTRL_TYPE_MENU:
            control.kind = SCameraControl::EKind::kChoice;
            break;
        default:
            continue; // headings, buttons and wider values are not settings to slide
        }
        control.id = id;
        const char* name = reinterpret_cast<const char*>(query.name);
        control.name = QString::fromUtf8(name, int(strnlen(name, sizeof query.name)));
        control.minimum = query.minimum;
        control.maximum = std::max(query.minimum, query.maximum);
        // A step below 1 is raised to 1, and a maximum below the minimum to the minimum, so users
        // of the range need not handle either.
        control.step = std::max(1, query.step);
        control.defaultValue = query.default_value;
        control.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
        if (control.kind == SCameraControl::EKind::kChoice)
            for (int index = control.minimum; index <= control.maximum && index - control.minimum < 64; ++index) {
                v4l2_querymenu entry {};
                entry.id = id;
                entry.index = std::uint32_t(index);
                const char* text = reinterpret_cast<const char*>(entry.name);
                // A menu may have gaps. An empty text holds the place of a refused index, so
                // position plus minimum remains the value: with index 1 of 0 to 2 refused, index 2
                // is still third.
                control.choices.append(Ioctl(fd, VIDIOC_QUERYMENU, &entry) == 0
                        ? QString::fromUtf8(text, int(strnlen(text, sizeof entry.name)))
                        : QString());
            }
        v4l2_control value {};
        value.id = id;
        control.value = Ioctl(fd, VIDIOC_G_CTRL, &value) == 0 ? value.value : control.defaultValue;
        controls.push_back(control);
    }
    if (opened)
        ::close(fd);
    return controls;
}

bool CV4l2Camera::SetControl(std::uint32_t id, int value)
{
    bool opened = false;
    const int fd = ControlDescriptor(opened);
    if (fd < 0)
        return false;
    v4l2_control control {};
    control.id = id;
    control.value = value;
    // The value is passed on as given, and the result tells whether the driver accepted it.
    const bool set = Ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
    if (opened)
        ::close(fd);
    return set;
}
