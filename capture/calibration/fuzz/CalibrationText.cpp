// Stored capture geometries as the device service hands them back: any text
// must load or be refused without harm, and a loaded geometry must transform.
#include "capture/calibration/CalibrationDataAll.h"
#include "common/KavroServiceConnection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CStoredText : public CKavroServiceConnection {
public:
    std::u16string text;
    bool GetStringSetting(std::u16string_view, char16_t* buffer, std::int32_t capacity) override
    {
        const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
        std::copy_n(text.data(), n, buffer);
        buffer[n] = 0;
        return true;
    }
    bool GetDwordSetting(std::u16string_view, std::uint32_t* value) override
    {
        *value = text.size() % 2;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static CStoredText* settings = new CStoredText;
    settings->text.assign(data, data + size);
    CCalibrationDataAll geometry;
    geometry.SetConnection(settings);
    if (geometry.Load()) {
        geometry.SetEnabled(true);
        geometry.Whiteboard().SetDistanceMode(size % 3 == 0);
        double x = 1000.0, y = 700.0;
        geometry.TransformPoint(&x, &y);
        geometry.Whiteboard().TransformPoint(&x, &y);
    }
    return 0;
}
