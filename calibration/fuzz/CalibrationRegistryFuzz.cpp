// The calibration's registry form ("NumCalibPts", "CalibPt_%d_%s_%s", "CalibratedMonitor" and
// the older digit names), as a settings file damaged or edited by hand may hold it. The input
// is lines "name=value": a value is a string, and also a number when it is one.
#include "calibration/CalibrationManager.h"
#include "calibration/CalibrationProfileStore.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

// An in-memory profile store filled from the fuzz input. Reads ignore the first argument, so a
// name gives the same value under every location; writes and deletions report success but change
// nothing.
class CFuzzStore : public ICalibrationProfileStore {
public:
    explicit CFuzzStore(std::string_view text)
    {
        while (!text.empty()) {
            // Without a line break find answers npos, and the minimum turns that into the rest of
            // the text.
            const size_t end = std::min(text.find('\n'), text.size());
            const std::string_view line = text.substr(0, end);
            // Also drops the line break; clamped because the last line may have none.
            text.remove_prefix(std::min(end + 1, text.size()));
            const size_t equals = line.find('=');
            if (equals == std::string_view::npos)
                continue;
            // Splits at the first '=', so "a=b=c" stores "b=c" under "a". A repeated name keeps
            // its last value.
            m_values[Wide(line.substr(0, equals))] = Wide(line.substr(equals + 1));
        }
    }
    void SetLocation(const std::u16string&, const std::u16string&) override { }
    bool ReadString(const std::u16string&, const std::u16string& name, std::u16string& value) override
    {
        const auto found = m_values.find(name);
        if (found == m_values.end())
            return false;
        value = found->second;
        return true;
    }
    bool ReadNumber(const std::u16string&, const std::u16string& name, std::uint32_t& value) override
    {
        const auto found = m_values.find(name);
        // The largest 32-bit value, 4294967295, has ten digits. Ten digits such as 9999999999
        // still fit the 64-bit sum and are refused by the range check below.
        if (found == m_values.end() || found->second.empty() || found->second.size() > 10)
            return false;
        std::uint64_t number = 0;
        for (char16_t c : found->second) {
            if (c < u'0' || c > u'9')
                return false;
            number = number * 10 + (c - u'0');
        }
        if (number > 0xFFFFFFFFu)
            return false;
        value = std::uint32_t(number);
        return true;
    }
    bool WriteString(const std::u16string&, const std::u16string&, const std::u16string&) override { return true; }
    bool WriteNumber(const std::u16string&, const std::u16string&, std::uint32_t) override { return true; }
    bool DeleteValue(const std::u16string&, const std::u16string&) override { return true; }

private:
    // Widens byte by byte without decoding UTF-8.
    static std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }
    std::map<std::u16string, std::u16string> m_values;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzStore store(std::string_view(reinterpret_cast<const char*>(data), size));
    // The hook points at a local object, so it must be reset before this function returns.
    SetCalibrationProfileStore(&store);
    CCalibrationManager manager(static_cast<ICalibrationConnection*>(nullptr), 3, true);
    // Convert runs only on a calibration that was accepted.
    if (manager.ReadCalibrationFromRegistry(u"Kavro", u"Software\\Kavro", u"Calibration")) {
        double x = 0, y = 0;
        manager.Convert(1000.0, 1000.0, x, y);
    }
    SetCalibrationProfileStore(nullptr);
    return 0;
}
