/*
 * Lists the video capture devices and opens one of them by its position in that list. A device's
 * path carries both its node and, when known, its USB ids as a suffix; ParseDeviceIds reads the
 * ids back out and OpenVideoCaptureDevice cuts the suffix off again. An index is only good for the
 * list it was chosen from.
 */
#include "capture/gallery/CameraSource.h"

#include "capture/gallery/TestPatternCamera.h"
#include "capture/gallery/V4l2Camera.h"

#include <QDir>
#include <QFile>

namespace {

int ReadHexAfter(const QString& path, const QString& key)
{
    const qsizetype at = path.indexOf(key);
    if (at < 0)
        return 0;
    // The field has to be closed by an ampersand, otherwise the id counts as 0. From VID_046D& the
    // part after the underscore, 046D, is read as hex and gives 1133.
    const qsizetype end = path.indexOf(u'&', at);
    if (end < 0)
        return 0;
    const QString field = path.mid(at, end - at);
    const qsizetype underscore = field.indexOf(u'_');
    bool ok = false;
    const int value = field.mid(underscore + 1).toInt(&ok, 16);
    return ok ? value : 0;
}

QString ReadLine(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine(256)).trimmed() : QString();
}

} // namespace

void ParseDeviceIds(const QString& devicePath, int& vendorId, int& productId)
{
    // The keys are upper case, so the path is raised to match them; hex digits read the same
    // either way.
    const QString upper = devicePath.toUpper();
    vendorId = ReadHexAfter(upper, QStringLiteral("VID_"));
    productId = ReadHexAfter(upper, QStringLiteral("PID_"));
}

std::vector<SDocCamDevice> EnumerateVideoCaptureDevices()
{
    std::vector<SDocCamDevice> devices;
    const QDir classes(QStringLiteral("/sys/class/video4linux"));
    QStringList nodes = classes.entryList({ QStringLiteral("video*") }, QDir::Dirs | QDir::System, QDir::Name);
    // Sorts by the number after "video", since by name video10 would come before video2.
    std::sort(nodes.begin(), nodes.end(),
        [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
    for (const QString& node : nodes) {
        const QString sys = classes.filePath(node);
        // Only nodes that capture pictures: a camera also lists metadata nodes.
        if (!CV4l2Camera::CanCapture(QStringLiteral("/dev/") + node))
            continue;
        SDocCamDevice device;
        device.friendlyName = ReadLine(sys + QStringLiteral("/name"));
        // The device link is followed before the step up to its parent, where a USB camera has its
        // id files. For other devices the reads come back empty and no ids are added.
        const QString usb = QDir(sys + QStringLiteral("/device/..")).canonicalPath();
        const QString vendor = ReadLine(usb + QStringLiteral("/idVendor"));
        const QString product = ReadLine(usb + QStringLiteral("/idProduct"));
        device.devicePath = QStringLiteral("/dev/%1").arg(node);
        if (!vendor.isEmpty() && !product.isEmpty())
            device.devicePath += QStringLiteral("?VID_%1&PID_%2&").arg(vendor, product);
        ParseDeviceIds(device.devicePath, device.vendorId, device.productId);
        devices.push_back(device);
    }
    // Added last, so the positions of real cameras do not shift.
    if (qEnvironmentVariableIsSet("KAVRO_TEST_CAMERA"))
        devices.push_back({ QStringLiteral("Test Pattern Camera"), 0, 0, QStringLiteral("test:pattern") });
    return devices;
}

std::unique_ptr<ICameraSource> OpenVideoCaptureDevice(const std::vector<SDocCamDevice>& devices, int deviceIndex)
{
    // Positions count from 1, and 0 also means the first device. With an empty list the check
    // below still returns null.
    if (deviceIndex == 0)
        deviceIndex = 1;
    if (deviceIndex < 1 || static_cast<size_t>(deviceIndex) > devices.size())
        return nullptr;
    const QString path = devices[static_cast<size_t>(deviceIndex - 1)].devicePath;
    if (path.startsWith(u"test:"))
        return std::make_unique<CTestPatternCamera>(QSize(1280, 720));
    return std::make_unique<CV4l2Camera>(path.section(u'?', 0, 0));
}
