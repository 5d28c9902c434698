/*
 * Answers questions about windows of this and other programs in the session. Under X11 a top-level
 * window is found through the handle that PublishTopLevel left on it, and its program is then
 * asked by message for the rest; on other platforms Qt supplies the top-level window.
 * SendMessageTimeout carries these questions, calling local windows directly and others through
 * the remote endpoint. A failed lookup ends as 0, false or an empty string.
 */
#include "platform/ui/DesktopWindows.h"

#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SessionHandles.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndHandleMap.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace {

constexpr char kHandleAtomName[] = "_KAVRO_HWND";
constexpr int kLookupTimeoutMs = 300;
// Limits how many levels below the root TopLevelOnServer searches, one server round trip or more
// for each.
constexpr int kMaxDepth = 8;

// Null when Qt does not run on xcb, which sends callers to their Qt fallback or makes them do
// nothing. The connection belongs to Qt and must not be closed here.
xcb_connection_t* XcbConnection()
{
    auto* app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom when it does not exist yet. xcb replies are
    // allocated with malloc, hence the std::free deleter here and below.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
}

// The handle a window of the X server carries, 0 when it carries none.
HWND HandleOf(xcb_connection_t* connection, xcb_atom_t atom, xcb_window_t window)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    // A window without the property still gets a reply, with format 0 and no data, so a non-null
    // reply alone proves nothing.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
    return HWND(value);
}

xcb_window_t RootWindow(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Takes the first screen of the display only.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem ? screens.data->root : xcb_window_t { XCB_WINDOW_NONE };
}

// The top-level window of a suite program under the point, as the X server stacks them.
HWND TopLevelOnServer(xcb_connection_t* connection, int x, int y)
{
    const xcb_atom_t atom = InternAtom(connection, kHandleAtomName);
    const xcb_window_t root = RootWindow(connection);
    if (atom == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return 0;
    xcb_window_t window = root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        // The server names the child of window that contains the point, so each round goes one
        // level down, for example root, frame, program window. The source is the root every time,
        // so x and y stay screen coordinates; the protocol carries them as 16-bit numbers.
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
            xcb_translate_coordinates_reply(connection,
                xcb_translate_coordinates(connection, root, window, std::int16_t(x), std::int16_t(y)), nullptr),
            &std::free);
        if (!reply || reply->child == XCB_WINDOW_NONE)
            return 0;
        window = reply->child;
        // A window manager's frame holds the program's window inside it.
        if (HWND handle = HandleOf(connection, atom, window))
            return handle;
    }
    return 0;
}

HWND HandleOfWidget(const QWidget* widget)
{
    // Climbs from the widget to the nearest ancestor that carries a handle.
    for (; widget; widget = widget->parentWidget())
        if (const QVariant handle = widget->property("kavroHwnd"); handle.isValid())
            return HWND(handle.value<quint32>());
    return 0;
}

bool IsLocal(HWND window) { return CWndHandleMap::Instance().IsWindow(window); }

} // namespace

namespace kavro::desktop {

// Casting to 32 bits first keeps the sign of a negative x out of the half for y: (-1, 2) packs to
// 0x00000002FFFFFFFF.
WPARAM PackPoint(int x, int y) { return WPARAM(std::uint32_t(x)) | (WPARAM(std::uint32_t(y)) << 32); }

POINT UnpackPoint(WPARAM packed)
{
    // Each half passes through int32_t to get its sign back, so 0xFFFFFFFF becomes -1 again, as on
    // a monitor left of the main one.
    return { LONG(std::int32_t(std::uint32_t(packed))),
        LONG(std::int32_t(std::uint32_t(std::uint64_t(packed) >> 32))) };
}

void PublishTopLevel(QWidget* window, HWND hwnd)
{
    xcb_connection_t* connection = XcbConnection();
    if (!connection || !window || !window->isWindow())
        return;
    const xcb_atom_t atom = InternAtom(connection, kHandleAtomName);
    if (atom == XCB_ATOM_NONE)
        return;
    // Format 32 sends one four-byte item, read from a variable of just that size; HandleOf expects
    // the same layout.
    const std::uint32_t value = hwnd;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    // Without the flush the request could wait in the client's buffer, and other programs would
    // not find the window yet.
    xcb_flush(connection);
}

} // namespace kavro::desktop

// Leaves *result untouched when it returns false; result may be null when the answer is not
// wanted.
bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result)
{
    if (window == 0)
        return false;
    if (IsLocal(window)) {
        // The time limit does not apply here: a local window's handler runs to its end before the
        // call returns.
        const LRESULT answer = ::SendMessage(window, message, wParam, lParam);
        if (result)
            *result = answer;
        return true;
    }
    if (kavro::CSessionHandles::IsLocal(window))
        return false; // a window of this process that is gone
    const std::optional<std::int64_t> answer
        = kavro::SendRemoteMessage(kavro::MakeWindowMessage(window, message, wParam, lParam), timeoutMs);
    if (!answer)
        return false;
    if (result)
        *result = LRESULT(*answer);
    return true;
}

HWND WindowFromPoint(POINT screen)
{
    HWND top = 0;
    // With an X11 connection the server alone decides, and Qt is not asked even when nothing is
    // found.
    if (xcb_connection_t* connection = XcbConnection())
        top = TopLevelOnServer(connection, int(screen.x), int(screen.y));
    else if (QWidget* widget = QApplication::topLevelAt(QPoint(int(screen.x), int(screen.y))))
        top = HandleOfWidget(widget);
    if (top == 0)
        return 0;
    // The top window's program looks up the child itself. No answer within 300 ms gives 0, while
    // an answer of 0 gives the top window.
    LRESULT child = 0;
    if (!SendMessageTimeout(top, kavro::desktop::kWindowAtPointMessage,
            kavro::desktop::PackPoint(int(screen.x), int(screen.y)), 0, kLookupTimeoutMs, &child))
        return 0;
    return child != 0 ? HWND(child) : top;
}

HWND GetAncestorRoot(HWND window)
{
    LRESULT root = 0;
    // A handle of 0 is refused by SendMessageTimeout and so gives 0 here too.
    if (!SendMessageTimeout(window, kavro::desktop::kRootWindowMessage, 0, 0, kLookupTimeoutMs, &root))
        return 0;
    return HWND(root);
}

CString GetWindowClassName(HWND window)
{
    // A window object of this process answers directly. Otherwise the window replies with an atom,
    // a number that fits in a message result, and the session's atom table turns it into the name.
    if (CWnd* local = CWnd::FromHandle(window))
        return local->GetClassName();
    LRESULT atom = 0;
    if (!SendMessageTimeout(window, kavro::desktop::kClassAtomMessage, 0, 0, kLookupTimeoutMs, &atom) || atom == 0)
        return CString();
    const std::optional<std::u16string> name = kavro::CSessionAtoms::NameOf(std::uint16_t(atom));
    return name ? CString(*name) : CString();
}

HWND GetForegroundWindow()
{
    if (xcb_connection_t* connection = XcbConnection()) {
        // The window manager keeps this property on the root window. It names the program's own
        // window and not the frame around it, so no search downwards is needed.
        const xcb_atom_t active = InternAtom(connection, "_NET_ACTIVE_WINDOW");
        const xcb_atom_t atom = InternAtom(connection, kHandleAtomName);
        const xcb_window_t root = RootWindow(connection);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (!reply || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        xcb_window_t window = XCB_WINDOW_NONE;
        std::memcpy(&window, xcb_get_property_value(reply.get()), 4);
        // A focused window that carries no handle gives 0 here.
        return window == XCB_WINDOW_NONE ? 0 : HandleOf(connection, atom, window);
    }
    return HandleOfWidget(QApplication::activeWindow());
}
