#pragma once
// The machine's serial ports as the system lists them: the values of
// HKLM "HARDWARE\DEVICEMAP\SERIALCOMM", each data a port name such as "COM3".

#include <cstdint>
#include <string>
#include <vector>

struct SSerialPort {
    std::int32_t number = 0; // the name without "COM", read as a decimal number
    std::u16string name;
};

// In the order the registry lists them; names that give no number are left out.
std::vector<SSerialPort> EnumSerialPorts();
// The number of a port name ("com12" gives 12); 0 when it has none.
std::int32_t SerialPortNumber(std::u16string_view name);
