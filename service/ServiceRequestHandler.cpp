/*
 * Answers one client request at a time: the bytes are decoded, the code picks a branch, and the
 * result is written into a reply buffer. Setting requests go straight to the settings store and
 * need no port. Port requests hold a reference to a port object while they run, and those that
 * need the library go through a check that the port is open. Replies carry a status or first value
 * at +4 and further values from +8. The client id matters only for opening and closing, where
 * registrations are kept per client.
 */
#include "service/ServiceRequestHandler.h"

#include "common/protocol/ServiceReply.h"

#include <array>

namespace kavro::service {

using namespace protocol;

namespace {

    // Status and fixed-size replies: the code's reply with the status at +4.
    CProtocolBuffer Reply(const SRequestLayout& layout, std::uint32_t first)
    {
        // The layout gives both the reply code and the size, so a short answer still has the
        // length that belongs to the request.
        CProtocolBuffer b = MakeReply(layout.replyCode, layout.replySize);
        b.PutU32(4, first);
        return b;
    }

} // namespace

CProtocolBuffer CServiceRequestHandler::Handle(const std::uint8_t* bytes, size_t size, std::uint32_t clientId)
{
    auto request = DecodeServiceRequest(bytes, size);
    // Must come first: the branches below use the layout and the arguments, which count only for a
    // request that decoded without a problem.
    if (request.problem != RequestProblem::None)
        return BuildBadRequestReply(request.code);
    switch (request.code) {
    case kSetStringSetting:
    case kSetDwordSetting:
    case kSetBinarySetting:
    case kGetStringSetting:
    case kGetDwordSetting:
    case kGetBinarySetting:
    case kDeleteSettingKey:
    case kDeleteSettingValue:
        return HandleSettingRequest(request);
    case kSetPortCalibrationString:
        return BuildStatusReply(SetPortCalibrationString(request.port, request.text) ? 1 : 0);
    case kSetLEDFlag:
        // No meaning is known for this request: answered without a library call.
        return Reply(*request.layout, 0);
    default:
        return HandlePortRequest(request, clientId);
    }
}

bool CServiceRequestHandler::SetPortCalibrationString(std::uint32_t portNumber, std::u16string_view text)
{
    // Stored before it is loaded, so a failed write leaves the running calibration as it was. The
    // result tells only whether the string was stored, not whether the port's manager accepted it.
    if (portNumber > CServicePorts::kMaxPort
        || !m_settings.SetSettingString(CServicePorts::CalibrationSettingName(portNumber), text))
        return false;
    // A port not open yet loads the stored string when it opens.
    if (auto port = m_ports.AcquirePort(portNumber, false)) {
        m_ports.LoadCalibrationString(*port, text);
        m_ports.ReleasePort(port);
    }
    return true;
}

CProtocolBuffer CServiceRequestHandler::HandleSettingRequest(const SServiceRequest& r)
{
    switch (r.code) {
    case kSetStringSetting:
        return BuildStatusReply(m_settings.SetSettingString(r.name, r.text) ? 1 : 0);
    case kSetDwordSetting:
        return BuildStatusReply(m_settings.SetSettingDword(r.name, r.args[0]) ? 1 : 0);
    case kSetBinarySetting:
        return BuildStatusReply(m_settings.SetSettingBinary(r.name, r.data) ? 1 : 0);
    case kGetStringSetting: {
        auto text = m_settings.GetSettingString(r.name, kMaxSettingTextLength + 1);
        if (!text)
            return MakeReply(kReplyStatus, 12);
        // 12 bytes come before the text, each character takes two, and two more follow. A text of
        // 5 characters makes a reply of 24 bytes, with the text at +12 to +21.
        CProtocolBuffer b = MakeReply(kReplyStatus, 2 * text->size() + 14);
        b.PutU32(4, 1);
        b.PutU32(8, static_cast<std::uint32_t>(text->size()));
        b.PutText(12, *text);
        return b;
    }
    case kGetDwordSetting: {
        auto value = m_settings.GetSettingDword(r.name);
        CProtocolBuffer b = MakeReply(kReplyStatus, 12);
        // The flag at +4 tells a stored 0 from a missing setting, as both send 0 at +8.
        b.PutU32(4, value ? 1 : 0);
        b.PutU32(8, value.value_or(0));
        return b;
    }
    case kGetBinarySetting: {
        auto bytes = m_settings.GetSettingBinary(r.name, kMaxSettingBinarySize);
        // A missing value gets the bare 12-byte reply. A found one has 1 at +4, its length at +8
        // and the bytes from +12, so 20 bytes make a reply of 32.
        if (!bytes)
            return MakeReply(kReplyStatus, 12);
        CProtocolBuffer b = MakeReply(kReplyStatus, 12 + bytes->size());
        b.PutU32(4, 1);
        b.PutU32(8, static_cast<std::uint32_t>(bytes->size()));
        b.PutBytes(12, bytes->data(), bytes->size());
        return b;
    }
    case kDeleteSettingKey:
        return BuildStatusReply(m_settings.DeleteSettingKey(r.name) ? 1 : 0);
    // Stands for deleting a value, the last of the eight codes Handle sends here. A setting code
    // added there needs a case of its own above, or it would end up deleting.
    default:
        return BuildStatusReply(m_settings.DeleteSettingValue(r.name) ? 1 : 0);
    }
}

CProtocolBuffer CServiceRequestHandler::HandlePortRequest(const SServiceRequest& r, std::uint32_t clientId)
{
    const SRequestLayout& layout = *r.layout;
    // Checked before the port is looked up, so the answer does not depend on whether the service
    // knows the port.
    if (r.code == kGetHardwareInfo && m_ports.IsHidReceiverOpen()) {
        // Every port describes the HID receiver while it is open.
        std::array<std::uint8_t, kHardwareInfoSize> info {};
        FillHidReceiverHardwareInfo(info.data());
        CProtocolBuffer b = MakeReply(layout.replyCode, layout.replySize);
        b.PutU32(4, kStatusSuccess);
        b.PutBytes(8, info.data(), info.size());
        return b;
    }
    // Only an open may create the port object. Any other request for an unknown port gets one of
    // the fixed answers below.
    auto port = m_ports.AcquirePort(r.port, r.code == kOpenPort);
    if (!port) {
        // The answers for a port the service does not know.
        switch (r.code) {
        case kClosePort:
            return Reply(layout, kStatusPortNotOpen);
        case kSetLEDColorMode:
            return Reply(layout, kStatusNoSuchPort);
        default:
            // For replies whose first field is a status, that field names the error. For the
            // others it is a value or a yes or no, where an error code would be misread, so they
            // get 0.
            bool status = layout.kind == ReplyKind::Status || layout.kind == ReplyKind::Calibration;
            return Reply(layout, status ? static_cast<std::uint32_t>(kStatusNoSuchPort) : 0u);
        }
    }
    // Gives the reference back on every way out, also when a call throws. A reference left behind
    // would keep the port from ever counting as idle. It is declared after the port pointer it
    // refers to, so it runs while that is still valid.
    struct Release {
        CServicePorts& ports;
        std::shared_ptr<SServicePort>& port;
        ~Release() { ports.ReleasePort(port); }
    } release { m_ports, port };

    const auto wbPort = static_cast<WB_PORTe>(r.port);
    // Runs a library call under the device lock, or skips it and returns the not-open status. The
    // cases set their outputs to zero beforehand, so a skipped call sends zeros and not leftover
    // stack contents.
    auto call = [&](auto&& f) { return m_ports.CallIfOpen(*port, f); };
    CProtocolBuffer b = MakeReply(layout.replyCode, layout.replySize);

    switch (r.code) {
    case kOpenPort:
        // Does not go through the open check, since opening is what makes that check pass. The
        // port's methods for open and close take the locks themselves.
        b.PutU32(4, m_ports.OpenPortForClient(*port, clientId, r.args[0]));
        return b;
    case kClosePort:
        b.PutU32(4, m_ports.ClosePortForClient(*port, clientId));
        return b;
    case kGetHardwareInfo: {
        std::array<std::uint8_t, kHardwareInfoSize> info {};
        b.PutU32(4, call([&] { return WBGetIndexedHardwareInfo(wbPort, r.args[0], info.data()); }));
        b.PutBytes(8, info.data(), info.size());
        return b;
    }
    case kIsFlashUpgradePossible: {
        std::uint32_t result = call([&] { return WBIsFlashUpgradePossible(wbPort, r.args[0]) != 0 ? 1u : 0u; });
        b.PutU32(4, result == 1 ? 1 : 0); // "not open" is not a yes
        return b;
    }
    case kGetCountsPerMeter: {
        double a = 0, c = 0;
        // The result is not used: the reply has 1 at +4 either way, and a port that is not open
        // shows up as two zero counts.
        call([&] { return WBGetCountsPerMeterEx(wbPort, &a, &c); });
        b.PutU32(4, 1);
        b.PutDouble(8, a);
        b.PutDouble(16, c);
        return b;
    }
    case kDiagnoseHardware: {
        std::uint32_t x = 0, y = 0, z = 0;
        b.PutU32(4, call([&] { return WBDiagnoseHardware(wbPort, r.args[0], &x, &y, &z); }));
        b.PutU32(8, x);
        b.PutU32(12, y);
        b.PutU32(16, z);
        return b;
    }
    case kBeginFlashUpgrade:
        b.PutU32(4, call([&] { return WBBeginFlashUpgrade(wbPort, r.args[0]); }));
        return b;
    case kCheckFlashUpgradeStatus: {
        double a = 0, c = 0;
        std::int32_t d = 0, e = 0;
        // The status comes first and the four outputs after it, the doubles at +8 and +16 and the
        // integers at +24 and +28. The call fills them before any is written to the reply.
        b.PutU32(4, call([&] { return WBCheckFlashUpgradeStatus(wbPort, r.args[0], &a, &c, &d, &e); }));
        b.PutDouble(8, a);
        b.PutDouble(16, c);
        b.PutI32(24, d);
        b.PutI32(28, e);
        return b;
    }
    case kSetPodLocation:
        b.PutU32(4, call([&] { return WBSetPodLocation(wbPort, r.args[0]); }));
        return b;
    case kGetCalibration: {
        std::array<std::uint8_t, kCalibrationBlockSize> block {};
        // Goes in as the room in the block and comes back as the length to send. A failed or
        // skipped call sets it to 0, so none of the block's bytes go out with an error.
        std::uint32_t n = kCalibrationBlockSize;
        std::uint32_t status = call([&] { return WBGetCalibration(wbPort, &n, block.data()); });
        if (status != 0)
            n = 0;
        n = std::min<std::uint32_t>(n, kCalibrationBlockSize);
        // An empty or full block goes out at the full size the client reads.
        size_t size = (n == 0 || n >= kCalibrationBlockSize) ? 12 + kCalibrationBlockSize : 12 + n;
        CProtocolBuffer reply = MakeReply(kReplyCalibration, size);
        reply.PutU32(4, status);
        reply.PutU32(8, n);
        reply.PutBytes(12, block.data(), n);
        return reply;
    }
    case kSetCalibration:
        b.PutU32(4,
            call([&] { return WBSetCalibration(wbPort, static_cast<std::uint32_t>(r.data.size()), r.data.data()); }));
        return b;
    case kSetMouseMode:
        b.PutU32(4, call([&] { return WBSetMouseMode(wbPort, r.args[0]); }));
        return b;
    case kEnumCalibTable: {
        std::uint32_t key = 0, second = 0, count = 0;
        b.PutU32(4, call([&] { return WBEnumCalibTable(wbPort, r.args[0], &key, &second, &count); }));
        b.PutU32(8, key);
        b.PutU32(12, second);
        b.PutU32(16, count);
        return b;
    }
    case kSetResolution:
        b.PutU32(4, call([&] { return WBSetResolution(wbPort, r.args[0]); }));
        return b;
    case kSetCalibrationMode:
        b.PutU32(4, call([&] { return WBSetCalibrationMode(wbPort, r.args[0]); }));
        return b;
    case kSetCalibrationParams:
        b.PutU32(4, call([&] { return WBSetCalibrationParams(wbPort, r.args[0], r.args[1]); }));
        return b;
    case kGetNumCalibrationPoints: {
        std::uint32_t count = 0;
        // The comma stores the count and returns 0, because the wrapper expects a status.
        // Returning the count itself would mix it up with the not-open status; as it is, a closed
        // port leaves the count at 0.
        call([&] { return count = WBGetNumCalibrationPoints(wbPort), 0u; });
        b.PutU32(4, count);
        return b;
    }
    case kGetCalibrationPointGUIPosition: {
        std::array<std::uint8_t, 32> block {};
        // The whole 32-byte block follows at +8 whatever the status is, and is all zeros when the
        // port is not open.
        b.PutU32(4, call([&] { return WBGetCalibrationPointGUIPosition(wbPort, r.args[0], block.data()); }));
        b.PutBytes(8, block.data(), block.size());
        return b;
    }
    case kComputeCalibration:
        b.PutU32(4, call([&] { return WBComputeCalibration(wbPort, r.args[0]); }));
        return b;
    case kGetHardwareFeatures: {
        std::uint32_t bits = 0;
        b.PutU32(4, call([&] { return WBGetHardwareFeatures(wbPort, r.args[0], &bits); }));
        b.PutU32(8, bits);
        return b;
    }
    case kIsPortCalibrated:
        // Asks the port's manager and not the library, so it needs no open check; a port without a
        // manager answers 0.
        b.PutU32(4, m_ports.IsPortCalibrated(*port) ? 1 : 0);
        return b;
    case kGetCalibratedRect: {
        CalibrationRect rect;
        // The rectangle is emptied before anything else, so the four coordinates below are set
        // even when the answer is 0.
        b.PutU32(4, m_ports.GetCalibratedRect(*port, rect) ? 1 : 0);
        b.PutI32(8, rect.left);
        b.PutI32(12, rect.top);
        b.PutI32(16, rect.right);
        b.PutI32(20, rect.bottom);
        return b;
    }
    case kGetBoardDimension: {
        double a = 0, c = 0;
        b.PutU32(4, call([&] { return WBGetBoardDimension(wbPort, &a, &c); }));
        b.PutDouble(8, a);
        b.PutDouble(16, c);
        return b;
    }
    case kSetScreenSize:
        // Works on a port that is not open as well, since the stored display size is not tied to
        // one port. There is no result to pass on, hence the fixed 1.
        m_ports.SetScreenSize(*port, r.args[0], r.args[1]);
        b.PutU32(4, 1);
        return b;
    case kSetLEDColorMode: {
        std::uint32_t result = call([&] {
            // The four arguments are switches, where any value above zero means on; the colour is
            // passed through unchanged.
            return WBSetLEDColorMode(wbPort, r.args[0] > 0, r.args[1] > 0, r.args[2] > 0, r.args[3] > 0, r.colour);
        });
        b.PutU32(4, result != 0 ? 1 : 0);
        return b;
    }
    default:
        // Reached by a code that decodes but has no case here. The port reference is still given
        // back on return.
        return BuildBadRequestReply(r.code);
    }
}

} // namespace kavro::service
