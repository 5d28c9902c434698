#pragma once
// ICameraSource: a video capture device as the document camera uses it: opened at its largest
// picture size, delivering the newest frame on request. Frames are top-down 32-bit pictures.

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

#include <memory>
#include <vector>

// One video capture device.
struct SDocCamDevice {
    QString friendlyName;
    int vendorId = 0;
    int productId = 0;
    QString devicePath; // carries "VID_xxxx&PID_xxxx&" for devices on USB
};

// One setting of a camera a person may change (brightness, contrast, focus...): a number in a
// range, on or off, or one of a list.
struct SCameraControl {
    enum class EKind { kRange, kSwitch, kChoice };
    std::uint32_t id = 0;
    QString name;
    EKind kind = EKind::kRange;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    // kChoice: the entries' names by value, from minimum; entries a device skips are empty.
    QStringList choices;
    // Set while another setting rules it (the focus while automatic focus is on).
    bool inactive = false;
};

class ICameraSource {
public:
    virtual ~ICameraSource() = default;
    // The settings the device offers, with their current values; none when it offers none.
    virtual std::vector<SCameraControl> Controls() { return {}; }
    // Changes a setting; false when the device refused it.
    virtual bool SetControl(std::uint32_t id, int value)
    {
        (void)id, (void)value;
        return false;
    }
    // False with a reason when the device cannot capture.
    virtual bool Start(QString& error) = 0;
    virtual void Stop() = 0;
    virtual QSize FrameSize() const = 0;
    // The newest frame; false when none has arrived.
    virtual bool GrabFrame(QImage& frame) = 0;
};

// The vendor and product ids inside a device path ("...VID_EB1A&PID_56AF&..."): the text after
// the key up to the next "&", read from behind its "_" as hexadecimal; 0 when either is missing.
void ParseDeviceIds(const QString& devicePath, int& vendorId, int& productId);

// The video capture devices of the system, in the order the system lists them; a test pattern
// camera is added when KAVRO_TEST_CAMERA is set (for trying the panel without hardware).
std::vector<SDocCamDevice> EnumerateVideoCaptureDevices();
// The source for a device of that list (1-based index), or null.
std::unique_ptr<ICameraSource> OpenVideoCaptureDevice(const std::vector<SDocCamDevice>& devices, int deviceIndex);

// The maker's document camera.
constexpr int kDocCamVendorId = 0xEB1A;
constexpr int kDocCamProductId = 0x56AF;
