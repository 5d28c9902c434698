// Calibration strings come from the device settings store and over the
// service pipe; the bytes are taken as UTF-16LE, as the pipe carries them.
#include "calibration/CalibrationManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

    CCalibrationManager manager(static_cast<ICalibrationConnection*>(nullptr), 3, false);
    if (manager.ReadCalibrationFromString(std::u16string_view(text))) {
        double x, y;
        manager.Convert(1000.0, 1000.0, x, y);
        char16_t buffer[2000];
        manager.WriteCalibrationToString(buffer, 2000);
    }
    // The NUL-terminated entry stops at the first NUL.
    manager.ReadCalibrationFromString(text.c_str());
    return 0;
}
