/*
 * Reads the machine's serial port names from the registry and turns each into a number, dropping
 * values that have no readable string or no positive number.
 */
#include "frontend/SerialPorts.h"

#include "platform/system/RegistryStore.h"

std::int32_t SerialPortNumber(std::u16string_view name)
{
    std::u16string upper;
    for (char16_t c : name)
        upper.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
    const size_t com = upper.find(u"COM");
    if (com != upper.npos)
        upper.erase(com, 3);
    std::int32_t number = 0;
    bool digits = false;
    // Digits count only from the start of what remains, so "COM3x" gives 3 and "XCOM3" gives 0.
    for (char16_t c : upper) {
        if (c < u'0' || c > u'9')
            break;
        digits = true;
        number = number * 10 + (c - u'0');
        // Checked after each digit, so number never passes 1000009 and cannot overflow.
        if (number > 100000)
            return 0;
    }
    return digits ? number : 0;
}

std::vector<SSerialPort> EnumSerialPorts()
{
    constexpr std::u16string_view kKey = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    std::vector<SSerialPort> ports;
    for (const auto& value : machine.ValueNames(kKey)) {
        auto name = machine.GetString(kKey, value);
        if (!name)
            continue;
        const std::int32_t number = SerialPortNumber(*name);
        if (number > 0)
            ports.push_back({ number, *name });
    }
    return ports;
}
