/*
 * Opens a netlink socket, lets a QSocketNotifier wake ReadNotices on incoming data, and passes
 * each notice that parses as a HID event to the handler. The handler runs inside that read loop,
 * so a slow one delays the notices behind it.
 */
#include "frontend/DeviceInterfaceWatcher.h"

#include <QSocketNotifier>

#include <cstring>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr unsigned kKernelNoticeGroup = 1;
constexpr std::size_t kMaxNotice = 8192;
}

CDeviceInterfaceWatcher::CDeviceInterfaceWatcher(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    // Non-blocking, because ReadNotices reads until nothing is left and would otherwise hang the
    // UI thread.
    m_socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (m_socket < 0)
        return;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelNoticeGroup;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        // Back to -1, so IsWatching reports false and the destructor does not close the descriptor
        // twice.
        m_socket = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadNotices(); });
}

CDeviceInterfaceWatcher::~CDeviceInterfaceWatcher()
{
    // The notifier goes first, while the descriptor it watches is still open.
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
}

void CDeviceInterfaceWatcher::ReadNotices()
{
    std::uint8_t buffer[kMaxNotice];
    for (;;) {
        sockaddr_nl sender {};
        socklen_t senderSize = sizeof sender;
        const ssize_t got
            = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got <= 0)
            return;
        // Only the kernel's own notices count; a process could send look-alikes.
        if (sender.nl_pid != 0)
            continue;
        if (auto event = ParseHidUevent(buffer, static_cast<std::size_t>(got)); event && m_handler)
            m_handler(event->added, event->InterfaceName());
    }
}
