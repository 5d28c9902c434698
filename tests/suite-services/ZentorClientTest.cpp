// The device-service client against the real Zentor, over both transports.
#include "common/DeviceServicePresence.h"
#include "common/KavroServiceConnection.h"
#include "common/protocol/DeviceServiceProtocol.h"
#include "common/tests/MessageInbox.h"
#include "tests/service/ServiceTestClient.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavro;
using namespace kavro::protocol;
using kavro::servicetest::CServiceProcess;
using kavro::servicetest::CServiceSandbox;

namespace {

// Runs the whole scenario once per transport. The bool parameter picks the service's arguments and
// is also passed to each Connect call, so both ends use the same transport; change one and the
// other must follow.
class ZentorClient : public ::testing::TestWithParam<bool> {
protected:
    bool Plain() const { return GetParam(); }
    std::vector<std::string> Args() const
    {
        return Plain() ? std::vector<std::string> { "-debug", "-linux" } : std::vector<std::string> { "-debug" };
    }

    // One sandbox serves both service processes of a test, which lets the restart at the end find
    // the settings written through the first one. As a fixture member it outlives the service
    // object held in the test body.
    CServiceSandbox sandbox;
    CMessageInbox inbox;
};

// Valid for pen messages only: there wParam holds the sample's address, while for a button message
// it is a plain number such as 252. Copying the message copies the address, not the sample.
const SPenSample& SampleOf(const SWindowMessage& m) { return *reinterpret_cast<const SPenSample*>(m.wParam); }

// The messages of one window until (and with) the given message.
std::vector<SWindowMessage> Until(CMessageInbox& inbox, std::uint32_t last)
{
    std::vector<SWindowMessage> out;
    // A timeout ends the loop too, so the result may lack the wanted last message. Nothing is
    // filtered by window here; the caller checks hwnd.
    while (auto m = inbox.Next(10000)) {
        out.push_back(*m);
        if (m->message == last)
            break;
    }
    return out;
}

TEST_P(ZentorClient, RegistrationPortSettingsAndEvents)
{
    auto service = std::make_unique<CServiceProcess>(sandbox, Args());
    ASSERT_TRUE(service->WaitReady());
    EXPECT_TRUE(IsDeviceServiceRunning()) << "the running service holds its mutex";

    CKavroServiceConnection connection;
    std::uint32_t version = 0;
    ASSERT_TRUE(connection.Connect(&version, Plain()));
    EXPECT_EQ(version, 256u);
    EXPECT_TRUE(connection.IsServiceVersionSupported());

    const HWND window = CMessageInbox::NewWindow();
    // Both windows feed the same inbox, so hwnd is what tells service notices from pen messages.
    const HWND notify = CMessageInbox::NewWindow();
    connection.SetNotifyWindow(notify);
    ASSERT_EQ(connection.OpenPort(3, window, kMaskFrontEnd), 0u);
    EXPECT_NE(connection.OpenPort(9, window, kMaskFrontEnd), 0u) << "no receiver on port 9";
    EXPECT_FALSE(connection.IsPortOpen(9));

    // Settings through the service's store.
    EXPECT_TRUE(connection.SetDwordSetting(u"Tavrin\\Flags", 42));
    std::uint32_t value = 0;
    EXPECT_TRUE(connection.GetDwordSetting(u"Tavrin\\Flags", &value));
    EXPECT_EQ(value, 42u);
    EXPECT_TRUE(connection.SetStringSetting(u"Tavrin\\Name", u"Room 12"));
    char16_t text[32] = {};
    EXPECT_TRUE(connection.GetStringSetting(u"Tavrin\\Name", text, 32));
    EXPECT_EQ(std::u16string(text), u"Room 12");
    const std::uint8_t bytes[5] = { 1, 2, 3, 4, 5 };
    EXPECT_TRUE(connection.SetBinarySetting(u"Tavrin\\Blob", bytes, 5));
    std::uint8_t back[5] = {};
    EXPECT_TRUE(connection.GetBinarySetting(u"Tavrin\\Blob", back, 5));
    EXPECT_EQ(back[4], 5);
    EXPECT_TRUE(connection.DeleteSettingValue(u"Tavrin\\Flags"));
    // The value is already gone, so a second delete fails, and the read below yields its fallback
    // 7 instead of the old 42.
    EXPECT_FALSE(connection.DeleteSettingValue(u"Tavrin\\Flags"));
    EXPECT_EQ(connection.GetDwordSettingOr(u"Tavrin\\Flags", 7), 7u);

    EXPECT_TRUE(connection.SetDwordSetting(u"PortSettings\\App3_PortNumber", 250));
    bool autodetect = true;
    // Starts at a value other than 250, so the check below proves that the setting was really
    // read.
    std::int32_t port = 1;
    std::uint8_t systemVersion[27];
    EXPECT_TRUE(ReadPortSettings(&connection, 3, &autodetect, &port, systemVersion));
    EXPECT_EQ(port, 250);

    // A stroke on port 3 reaches the window as pen messages with their samples.
    ASSERT_TRUE(service->Pen("port 3\n"
                             "stroke 2 100 200 300 400 3\n"
                             "button 0x8009 252 0\n"
                             "message 0x8015 4 5\n"));
    // The script's last line, message 0x8015, serves as the end mark, so the read stops without
    // waiting for a timeout.
    auto messages = Until(inbox, kDeviceMessage8015);
    std::vector<std::uint32_t> kinds;
    for (const auto& m : messages) {
        EXPECT_EQ(m.hwnd, window);
        kinds.push_back(m.message);
    }
    EXPECT_EQ(kinds, (std::vector<std::uint32_t> { kPenDown, kPenMove, kPenUp, kButton8009, kDeviceMessage8015 }));
    ASSERT_GE(messages.size(), 3u);
    // The stroke's first number returns as the tool id; the down message has the start x, 100, and
    // the up message the end y, 400.
    EXPECT_EQ(SampleOf(messages[0]).toolId, 2u);
    EXPECT_EQ(SampleOf(messages[0]).x, 100.0);
    EXPECT_EQ(SampleOf(messages[2]).y, 400.0);
    EXPECT_EQ(messages[3].wParam, 252u);

    // Another client opening the port is a notice for the notify window.
    CKavroServiceConnection capture;
    ASSERT_TRUE(capture.Connect(nullptr, Plain()));
    ASSERT_EQ(capture.OpenPort(3, CMessageInbox::NewWindow(), kMaskCapture), 0u);
    auto notice = inbox.Next(10000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->hwnd, notify);
    EXPECT_EQ(notice->message, kNoticeService);
    EXPECT_EQ(notice->wParam, kNoticePortOpened);
    EXPECT_EQ(notice->lParam, 3);

    // The service goes: each window that opened a port hears 0x8007 once.
    EXPECT_EQ(service->StopAndWait(), 0);
    // Expects the two windows that opened port 3: this client's and the capture client's. The
    // notify window opened none. Other messages are skipped, and a repeat from one window fails
    // the insert check without counting towards two.
    std::set<HWND> lost;
    while (lost.size() < 2) {
        auto m = inbox.Next(10000);
        ASSERT_TRUE(m) << "a window did not hear that the service went";
        if (m->message == kDeviceLost) {
            EXPECT_EQ(m->wParam, 0u);
            EXPECT_TRUE(lost.insert(m->hwnd).second) << "one 0x8007 per window";
        }
    }
    // Reads on until the inbox has been quiet for 200 ms; other kinds of message may still arrive.
    while (auto m = inbox.Next(200))
        EXPECT_NE(m->message, kDeviceLost) << "a second 0x8007";
    EXPECT_EQ(lost.count(window), 1u);
    EXPECT_EQ(lost.size(), 2u);
    EXPECT_EQ(connection.OpenPort(3, window, kMaskFrontEnd), kStatusPipeFailure);

    // A new service: the connection registers anew and must reopen its port.
    service = std::make_unique<CServiceProcess>(sandbox, Args());
    ASSERT_TRUE(service->WaitReady());
    ASSERT_TRUE(connection.Connect(nullptr, Plain()));
    // Open ports do not carry over to a new registration, whereas the stored 250 does survive the
    // restart.
    EXPECT_FALSE(connection.IsPortOpen(3));
    EXPECT_EQ(connection.OpenPort(3, window, kMaskFrontEnd), 0u);
    std::uint32_t stillThere = 0;
    EXPECT_TRUE(connection.GetDwordSetting(u"PortSettings\\App3_PortNumber", &stillThere));
    EXPECT_EQ(stillThere, 250u);
}

// The names become test name suffixes, which must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Transports, ZentorClient, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Plain" : "Message"; });

} // namespace
