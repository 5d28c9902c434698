#pragma once
// The kernel's device notices (uevents) for HID devices, as the front end
// watches them for receivers that arrive or go: a datagram of NUL-separated
// texts, "action@devpath" then "KEY=value" lines. Only what it needs is read,
// and nothing past the datagram's end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct SHidUevent {
    bool added = false; // else removed
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::string instance; // the kernel's name of the device ("0003:2650:1313.0005")

    // The device-interface name the front end's rules read:
    // "\\?\HID#VID_2650&PID_1313#<instance>#{hid interface class}".
    std::u16string InterfaceName() const;
};

// The HID device an "add" or "remove" notice of the "hid" subsystem names;
// nullopt for every other notice and for malformed ones.
std::optional<SHidUevent> ParseHidUevent(const std::uint8_t* data, std::size_t size);
