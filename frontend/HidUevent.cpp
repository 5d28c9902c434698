/*
 * Turns a raw kernel datagram into a device record, and the record into a Windows-style interface
 * name. ParseHidUevent splits the bytes into texts, keeps four of the keys, and rejects the notice
 * unless subsystem, action and ids all fit. InterfaceName then builds the path from the stored ids
 * and the cleaned instance.
 */
#include "frontend/HidUevent.h"

#include <cstdio>
#include <string_view>

namespace {

// "0003:00002650:00001313": bus, vendor and product in hexadecimal.
bool ReadHidId(std::string_view text, std::uint32_t& vendor, std::uint32_t& product)
{
    std::uint32_t fields[3] = {};
    int field = 0;
    int digits = 0;
    for (char c : text) {
        // A colon needs digits before it, and a third colon fails, which keeps the index within
        // the three fields.
        if (c == ':') {
            if (digits == 0 || ++field > 2)
                return false;
            digits = 0;
            continue;
        }
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        // Eight hexadecimal digits fill 32 bits, so a ninth would push the first one out of the
        // shift below.
        if (value < 0 || ++digits > 8)
            return false;
        fields[field] = fields[field] << 4 | static_cast<std::uint32_t>(value);
    }
    if (field != 2 || digits == 0)
        return false;
    vendor = fields[1];
    product = fields[2];
    return vendor <= 0xFFFF && product <= 0xFFFF;
}

} // namespace

std::u16string SHidUevent::InterfaceName() const
{
    // The ids are padded to four digits: vendor 0x46D becomes "VID_046D".
    char ids[32];
    std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", vendor, product);
    std::string name = std::string("\\\\?\\HID#") + ids + "#" + instance + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    return std::u16string(name.begin(), name.end());
}

std::optional<SHidUevent> ParseHidUevent(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view action, subsystem, hidId, devpath;
    std::size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        // The last text may lack its NUL; it then ends with the datagram, and pos moves past the
        // size and stops the loop.
        std::size_t end = all.find('\0', pos);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            continue; // "action@devpath": the fields below say the same
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        // A key that occurs twice keeps its last value.
        if (key == "ACTION")
            action = value;
        else if (key == "SUBSYSTEM")
            subsystem = value;
        else if (key == "HID_ID")
            hidId = value;
        else if (key == "DEVPATH")
            devpath = value;
    }
    if (subsystem != "hid" || (action != "add" && action != "remove"))
        return std::nullopt;
    SHidUevent event;
    event.added = action == "add";
    if (!ReadHidId(hidId, event.vendor, event.product))
        return std::nullopt;
    // The part after the last slash is the device's own name; a path without a slash is taken
    // whole.
    const std::size_t slash = devpath.rfind('/');
    event.instance = std::string(slash == std::string_view::npos ? devpath : devpath.substr(slash + 1));
    // The instance becomes part of a path whose parts "#" separates.
    for (char& c : event.instance)
        if (c == '#' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return event;
}
