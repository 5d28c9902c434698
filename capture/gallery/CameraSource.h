#pragma once
// ICameraSource: a video capture device as the document camera uses it: opened at its largest
// picture size, delivering the newest frame on request. Frames are top-down 32-bit pictures.

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// One video capture device.
struct SDocCamDevice {
    QString friendlyName;
    int vendorId = 0;
    int productId = 0;
    QString devicePath; // carries "VID_xxxx&PID_xxxx&" for devices on USB
};

class ICameraSource {
public:
    virtual ~ICameraSource() = default;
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
