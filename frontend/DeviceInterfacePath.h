#pragma once
// Which plugged or removed HID device interface concerns the front end: its
// own receivers (vendor 0x2650, less the maker's devices that are no
// receivers) and the receivers of other forms. The interface name looks like
// "\\?\HID#VID_2650&PID_1313#7&1a2b&0&0000#{guid}"; its path is the part
// after "\\?\" up to the last "#", with "\" for "#", upper-cased.

#include <string>
#include <string_view>

enum class EDeviceInterfaceKind {
    Ignored,
    Receiver, // one of ours
    ReceiverClosingSlots, // one of ours that closes both slots at once on arrival
    OtherForm, // a receiver of another form: reconnection waits 3 s more
};

std::u16string DeviceInterfacePath(std::u16string_view interfaceName);
EDeviceInterfaceKind ClassifyDeviceInterface(std::u16string_view interfaceName);
