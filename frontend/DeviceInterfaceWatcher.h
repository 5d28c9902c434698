#pragma once
// Tells the front end when a HID device arrives or goes, from the kernel's
// device notices (a netlink socket read on the UI thread when it has data).
// Where the socket cannot be opened the front end simply gets no such
// notices and reconnects only through the service's lost-port events.

#include "frontend/HidUevent.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class CDeviceInterfaceWatcher : public QObject {
public:
    using Handler = std::function<void(bool added, const std::u16string& interfaceName)>;

    explicit CDeviceInterfaceWatcher(Handler handler, QObject* parent = nullptr);
    ~CDeviceInterfaceWatcher() override;

    bool IsWatching() const { return m_socket >= 0; }

private:
    void ReadNotices();

    Handler m_handler;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
