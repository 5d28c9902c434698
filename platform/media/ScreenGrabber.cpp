/*
 * Copies a rectangle of an X11 screen into memory for a caller that reads the pixels in place.
 * Open must succeed first, then SetArea clips the rectangle and picks the route, and Grab can be
 * repeated. The shared memory route refills one segment on each grab, while the XGetImage route
 * gets a new image each time. The connection and images live in SX11, and the pixel pointer refers
 * to memory it owns, so a new SetArea or Open ends the use of earlier pixels.
 */
#include "platform/media/ScreenGrabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <vector>

namespace kavro::media {

struct CScreenGrabber::SX11 {
    Display* display = nullptr;
    Window root = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    bool shmAvailable = false;
    XImage* shmImage = nullptr;
    // Xlib's shared image keeps a pointer to this record, so it must stay at the same address as
    // long as the image lives.
    XShmSegmentInfo shm {};
    XImage* plainImage = nullptr;

    void FreeImages()
    {
        if (shmImage) {
            // The sync makes the server process the detach before our own mapping goes.
            XShmDetach(display, &shm);
            XSync(display, False);
            shmdt(shm.shmaddr);
            // The pixels are the shared segment, not Xlib's to free.
            shmImage->data = nullptr;
            XDestroyImage(shmImage);
            shmImage = nullptr;
        }
        if (plainImage) {
            XDestroyImage(plainImage);
            plainImage = nullptr;
        }
    }
    ~SX11()
    {
        if (display) {
            FreeImages();
            // Comes after FreeImages, which still needs the connection to detach the segment.
            XCloseDisplay(display);
        }
    }
};

namespace {
    // A server that refuses the shared segment raises an X error; it must not end
    // the program, only make the grabber fall back to XGetImage.
    bool g_xError = false;
    int CatchXError(Display*, XErrorEvent*)
    {
        g_xError = true;
        return 0;
    }
} // namespace

CScreenGrabber::CScreenGrabber() = default;
// Defined here because the unique_ptr can destroy SX11 only where that type is complete.
CScreenGrabber::~CScreenGrabber() = default;

bool CScreenGrabber::Open(const std::string& display)
{
    // Drops the earlier connection first, so a failed Open leaves none and ScreenRect comes back
    // empty.
    m_x.reset();
    auto x = std::make_unique<SX11>();
    x->display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!x->display)
        return false;
    const int screen = DefaultScreen(x->display);
    x->root = RootWindow(x->display, screen);
    x->screenWidth = DisplayWidth(x->display, screen);
    x->screenHeight = DisplayHeight(x->display, screen);
    x->shmAvailable = XShmQueryExtension(x->display) && DefaultDepth(x->display, screen) >= 24;
    m_x = std::move(x);
    return true;
}

QRect CScreenGrabber::ScreenRect() const { return m_x ? QRect(0, 0, m_x->screenWidth, m_x->screenHeight) : QRect(); }

bool CScreenGrabber::UsesSharedMemory() const { return m_x && m_x->shmImage; }

bool CScreenGrabber::SetArea(const QRect& area)
{
    if (!m_x)
        return false;
    // On a 1920x1080 screen, an area 400 wide starting at x 1800 is cut to 120.
    m_area = area.intersected(ScreenRect());
    m_x->FreeImages();
    if (m_area.isEmpty())
        return false;
    if (m_x->shmAvailable) {
        const int screen = DefaultScreen(m_x->display);
        XImage* image = XShmCreateImage(m_x->display, DefaultVisual(m_x->display, screen),
            DefaultDepth(m_x->display, screen), ZPixmap, nullptr, &m_x->shm, m_area.width(), m_area.height());
        if (image && image->bits_per_pixel == 32) {
            m_x->shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
            if (m_x->shm.shmid >= 0) {
                m_x->shm.shmaddr = image->data = static_cast<char*>(shmat(m_x->shm.shmid, nullptr, 0));
                m_x->shm.readOnly = False;
                auto* old = XSetErrorHandler(CatchXError);
                g_xError = false;
                const bool attached = XShmAttach(m_x->display, &m_x->shm);
                // Errors arrive asynchronously. Waiting here brings a refused attach in while
                // CatchXError is still installed, so g_xError can be trusted below.
                XSync(m_x->display, False);
                XSetErrorHandler(old);
                // Marked for removal now, so the segment goes when both sides detach.
                shmctl(m_x->shm.shmid, IPC_RMID, nullptr);
                if (attached && !g_xError) {
                    m_x->shmImage = image;
                    return true;
                }
                shmdt(m_x->shm.shmaddr);
                // The segment is already unmapped, so XDestroyImage must not try to free it as
                // heap memory.
                image->data = nullptr;
            }
        }
        if (image)
            XDestroyImage(image);
        // After one failure the shared route stays off until the next Open, and Grab uses
        // XGetImage. True here means only that the area is not empty.
        m_x->shmAvailable = false;
    }
    return true;
}

bool CScreenGrabber::Grab()
{
    if (!m_x || m_area.isEmpty())
        return false;
    if (m_x->shmImage) {
        if (!XShmGetImage(m_x->display, m_x->root, m_x->shmImage, m_area.x(), m_area.y(), AllPlanes))
            return false;
        m_pixels = reinterpret_cast<const uint8_t*>(m_x->shmImage->data);
        m_stride = m_x->shmImage->bytes_per_line;
        return true;
    }
    if (m_x->plainImage)
        XDestroyImage(m_x->plainImage);
    m_x->plainImage = XGetImage(
        m_x->display, m_x->root, m_area.x(), m_area.y(), m_area.width(), m_area.height(), AllPlanes, ZPixmap);
    // Callers expect four bytes per pixel, so other layouts fail. The rejected image stays in
    // plainImage, to be freed by the next Grab or FreeImages.
    if (!m_x->plainImage || m_x->plainImage->bits_per_pixel != 32)
        return false;
    m_pixels = reinterpret_cast<const uint8_t*>(m_x->plainImage->data);
    m_stride = m_x->plainImage->bytes_per_line;
    return true;
}

} // namespace kavro::media
