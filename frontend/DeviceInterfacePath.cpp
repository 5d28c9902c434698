/*
 * Reduces an interface name to an upper-case path, then sorts it by searching that path for vendor
 * and product texts. The tests run from ignored bus names through the front end's own vendor to
 * the other forms, and the first match decides.
 */
#include "frontend/DeviceInterfacePath.h"

#include <array>

namespace {

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != text.npos; }

} // namespace

std::u16string DeviceInterfacePath(std::u16string_view interfaceName)
{
    // Four characters are the length of the "\\?\" prefix; a name with nothing after it gives an
    // empty path, which is classified as Ignored.
    if (interfaceName.size() <= 4)
        return {};
    std::u16string path(interfaceName.substr(4));
    // The cut must come before the loop below, which turns each remaining "#" into a backslash.
    const size_t last = path.rfind(u'#');
    if (last != path.npos)
        path.resize(last);
    for (char16_t& c : path) {
        if (c == u'#')
            c = u'\\';
        else if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return path;
}

EDeviceInterfaceKind ClassifyDeviceInterface(std::u16string_view interfaceName)
{
    const std::u16string path = DeviceInterfacePath(interfaceName);
    if (Contains(path, u"USB"))
        return EDeviceInterfaceKind::Ignored;
    static constexpr std::array<std::u16string_view, 3> kNotReceivers
        = { u"VID_2650&PID_1500", u"VID_2650&PID_1515", u"VID_2650&PID_1525" };
    if (Contains(path, u"VID_2650")) {
        bool excluded = false;
        // An excluded product is not rejected here; it goes on to the list of other forms.
        for (auto other : kNotReceivers)
            excluded = excluded || Contains(path, other);
        if (!excluded)
            return Contains(path, u"VID_2650&PID_1313") ? EDeviceInterfaceKind::ReceiverClosingSlots
                                                        : EDeviceInterfaceKind::Receiver;
    }
    // The list of other forms held one more vendor id that is no hexadecimal
    // number and so never matched a path; it is left out.
    for (auto form : { u"_VID&00002650_PID&1311", u"VID_0409&PID_02E3", u"VID_1B28" })
        if (Contains(path, form))
            return EDeviceInterfaceKind::OtherForm;
    return EDeviceInterfaceKind::Ignored;
}
